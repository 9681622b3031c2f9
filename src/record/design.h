// The design arrays: one variable's values, by site, sample and analysis.
#pragma once

#include <cstddef>

#include "record/capacities.h"

namespace velmaro {

// Site i, sample j, analysis k are counted from 1, as in the loops that walk
// them. The values are held compactly, with no spare slots: site i's
// nbatch * nreps values lie side by side, sample after sample, at
//
//   ((i - 1) * nbatch + (j - 1)) * nreps + (k - 1)
//
// so a 2 x 2 design's site is 4 floats (16 bytes) and its 2000 sites take
// 32 KB of each array, where a layout with room for every shape at every
// site would touch every page of the storage. The storage holds the largest
// design (mlabs sites x mbatch samples x mrep analyses), so every shape
// within the capacities fits.
//
// The shape is set (set_shape) before values are written, and the values
// are read under the shape they were written with: a change of the samples
// or analyses a site moves every site but the first, so after it the values
// held are meaningless until they are written again. A change of the sites
// alone keeps the sites both shapes share. x, ln, site and site_ln are the
// only ways to the values.
struct Design {
 public:
  static constexpr int capacity = mlabs * mbatch * mrep;  // values in each array

  int nlabs() const { return nlabs_; }    // sites in the analysis
  int nbatch() const { return nbatch_; }  // samples a site
  int nreps() const { return nreps_; }    // analyses a sample

  // Sets the shape: 0 <= nlabs <= mlabs, 1 <= nbatch <= mbatch, 1 <= nreps
  // <= mrep (the callers keep to the capacities).
  void set_shape(int nlabs, int nbatch, int nreps) {
    nlabs_ = nlabs;
    nbatch_ = nbatch;
    nreps_ = nreps;
    const std::size_t n = values_of(nlabs);
    if (n > held_) held_ = n;
  }

  // Takes from's shape, and from's logarithms as this design's values (for
  // the robust analysis of the logarithms); this design's own logarithms are
  // left as they are.
  void set_to_logs_of(const Design& from) {
    set_shape(from.nlabs_, from.nbatch_, from.nreps_);
    const std::size_t n = values_of(nlabs_);
    for (std::size_t m = 0; m < n; ++m) values_[m] = from.logs_[m];
  }

  // The value of site i, sample j, analysis k, and its natural logarithm.
  float& x(int i, int j, int k) { return values_[at(i, j, k)]; }
  float x(int i, int j, int k) const { return values_[at(i, j, k)]; }
  float& ln(int i, int j, int k) { return logs_[at(i, j, k)]; }
  float ln(int i, int j, int k) const { return logs_[at(i, j, k)]; }

  // Site i's nbatch * nreps values (and their logarithms), sample j's
  // analysis k at [(j - 1) * nreps + (k - 1)].
  float* site(int i) { return values_ + values_of(i - 1); }
  const float* site(int i) const { return values_ + values_of(i - 1); }
  float* site_ln(int i) { return logs_ + values_of(i - 1); }
  const float* site_ln(int i) const { return logs_ + values_of(i - 1); }

  // The storage of each array and the bytes of it that the largest shape
  // set so far reaches: where values may have been written, for giving the
  // pages back. Not a way to the values.
  float* value_storage() { return values_; }
  float* log_storage() { return logs_; }
  std::size_t held_bytes() const { return held_ * sizeof(float); }

 private:
  std::size_t values_of(int sites) const {
    return static_cast<std::size_t>(sites) * static_cast<std::size_t>(nbatch_ * nreps_);
  }
  std::size_t at(int i, int j, int k) const {
    return values_of(i - 1) + static_cast<std::size_t>((j - 1) * nreps_ + (k - 1));
  }

  float values_[capacity];  // raw values
  float logs_[capacity];    // their natural logarithms
  int nlabs_ = 0;
  int nbatch_ = 2;
  int nreps_ = 2;
  std::size_t held_ = 0;
};

}  // namespace velmaro
