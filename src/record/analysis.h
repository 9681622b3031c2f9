// The working results of the analyses of one variable.
#pragma once

#include <cstddef>

#include "record/capacities.h"
#include "record/result.h"

namespace velmaro {

// Results under the names both analyses use. The robust analysis starts
// from the classical sample means and mean squares, then puts its own
// values under the same names.
//
// The sample means of site i, sample j (both counted from 1) are held
// compactly, as the design's values are (Design): site i's nbatch means lie
// side by side at
//
//   (i - 1) * nbatch + (j - 1)
//
// so a design of 2 samples a site takes 8 bytes a site of each array, 16 KB
// at 2000 sites, where room for mbatch samples at every site would touch
// every page of the storage. The sample count is the design's the analysis
// is made of: set_samples sets it (the classical analysis does, from its
// design) before the means are written, and they are read under it.
// batch, batchln and their rows are the only ways to the means.
struct Anova {
 public:
  static constexpr int capacity = mlabs * mbatch;  // means in each array

  int nbatch() const { return nbatch_; }  // samples a site

  // Sets the sample count, 1 <= nbatch <= mbatch (the callers keep to the
  // capacities). A change moves every site but the first.
  void set_samples(int nbatch) { nbatch_ = nbatch; }

  // The mean of site i, sample j (robust: its centre), and the mean of its
  // logarithms.
  float& batch(int i, int j) { return batch_[at(i, j)]; }
  float batch(int i, int j) const { return batch_[at(i, j)]; }
  float& batchln(int i, int j) { return batchln_[at(i, j)]; }
  float batchln(int i, int j) const { return batchln_[at(i, j)]; }

  // Site i's nbatch means (and those of the logarithms), sample j's at
  // [j - 1].
  float* batch_of(int i) { return batch_ + at(i, 1); }
  const float* batch_of(int i) const { return batch_ + at(i, 1); }
  float* batchln_of(int i) { return batchln_ + at(i, 1); }
  const float* batchln_of(int i) const { return batchln_ + at(i, 1); }

  // The storage of each array, for giving its pages back: not a way to
  // the means.
  float* batch_storage() { return batch_; }
  float* batchln_storage() { return batchln_; }
  static constexpr std::size_t storage_bytes = sizeof(float) * capacity;

 private:
  std::size_t at(int i, int j) const {
    return static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(nbatch_) + static_cast<std::size_t>(j - 1);
  }

  float batch_[capacity];    // sample means (robust: sample centres)
  float batchln_[capacity];  // sample means of the logarithms
  // No initial value, so that the run's analyses, which live in static
  // storage, are not written (a page each) before an analysis is made.
  int nbatch_;

 public:
  float labs[mlabs + 1];                 // site means (robust: site centres)
  float labsln[mlabs + 1];
  float ybar;           // classical grand mean
  float am;             // robust grand mean
  float ssl, ssb, sse;  // sums of squares: sites, samples, analyses
  float msl, msb, mse;  // mean squares of the same levels
  float sl, sb, se;     // standard deviations: geochemical, sampling, analytical
  float sm, smo;        // measurement variance and standard deviation
  float sr;             // total variance
  float smp;            // measurement share of the total variance, in percent
  float ssbln, sseln, msbln, mseln, sbln, seln, smln, smoln;  // the same for the logarithms
};

// The standard deviations and the variances of the three components and of
// the measurement, as both analyses' figures give them.
inline void components(const Anova& r, float (&sd)[4], float (&var)[4]) {
  sd[geochemical] = r.sl;
  sd[sampling] = r.sb;
  sd[analytical] = r.se;
  sd[measurement] = r.smo;
  var[geochemical] = r.sl * r.sl;
  var[sampling] = r.sb * r.sb;
  var[analytical] = r.se * r.se;
  var[measurement] = r.sm;
}

}  // namespace velmaro
