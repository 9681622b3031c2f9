// A batch of the table's bootstrap: up to four replicates of a variable in
// hand drawn into a worker's store and analysed side by side in the lanes
// (intervals/table_bootstrap.h runs the batches).
#pragma once

#include <cstdint>
#include <vector>

#include "classical/anova.h"
#include "record/capacities.h"
#include "record/design.h"
#include "robust/lanes.h"
#include "robust/rivada.h"

namespace velmaro {

// The five figures of a replicate, in the order they are kept.
constexpr int kept_figures = 5;

// A batch's storage: the design each replicate is drawn into in turn, and
// the analyses of the four replicates of a batch.
struct BootstrapStore {
  int owner = -1;  // the worker_index of the thread that used it last
  int drawn[mlabs];  // the times each site of the table is drawn into the replicate
  int order[mlabs];  // the site of the table (from 0) drawn as each site of the replicate
  Design d;
  Anova r[lane_count];
  RobustWork w[lane_count];
  LaneWork lw;
};

// A variable in hand: its values site by site (the analyses of a site's
// samples in order), the figures of its replicates by replicate index, the
// next replicate to take and the count of those done.
struct BootstrapSlot {
  bool used = false;
  int index = 0;
  long added = 0;  // the order of the adds: the oldest variable is taken first
  int nlabs = 0, nbatch = 0, nreps = 0;
  std::vector<float> data, logs;
  // The analytical level's start residuals |value - sample mean| of the
  // whole table, ascending, and the site of each (from 0): a replicate's
  // are these, each as often as its site is drawn, so their median is found
  // by counting along them. Only where no residual is NaN and the list of a
  // replicate is one that median reads whole.
  bool counted_start = false;
  std::vector<float> residuals;
  std::vector<int> residual_site;
  // Then also the classical analysis's pieces of each site of the table,
  // from its values alone: its sample means and site mean, the squares of
  // its samples about its site mean and of its analyses about their sample
  // means. A replicate's classical analysis adds these up in its own order.
  std::vector<float> site_batch, site_mean, sample_squares, analysis_squares;
  std::vector<float> values;
  int next = 0;
  int done = 0;
};

// Replicates b0 to b0 + count - 1 (count from 1 to 4) of slot s, drawn one
// after another into x.d and analysed side by side; their figures into the
// slot's values.
void analyse_batch(BootstrapSlot& s, std::uint64_t seed, float cf, int b0, int count, BootstrapStore& x);

}  // namespace velmaro
