// Percentile intervals of the robust figures of one variable from
// resampling its sites (the nonparametric bootstrap).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "classical/anova.h"
#include "robust/rivada.h"
#include "record/result.h"
#include "record/design.h"
#include "record/general.h"
#include "platform/worker.h"

namespace velmaro {

// splitmix64 (Steele, Lea and Flood 2014, "Fast splittable pseudorandom
// number generators"; the public-domain C version by Vigna): a 64-bit state
// stepped by the golden-ratio increment and mixed on output. Written out so
// that every build and standard library draws the same numbers.
//   state 0: first outputs 0xe220a8397b1dcdaf, 0x6e789e6aa1b965f4
struct SplitMix64 {
  std::uint64_t state;
  std::uint64_t next();
};

// splitmix64's output mix, a bijection of the 64-bit values.
std::uint64_t mix64(std::uint64_t z);

// The stream of replicate r: starts at mix64(mix64(seed) + r), so that
// every replicate of a seed has its own start whatever thread draws it.
SplitMix64 replicate_stream(std::uint64_t seed, std::uint64_t r);

// A draw in [0, n), n >= 1, without bias: outputs below 2^64 mod n are
// drawn again, so that every residue mod n is left with the same count of
// 64-bit values. (Not std::uniform_int_distribution, whose draws differ
// between standard libraries.)
std::uint64_t draw_below(SplitMix64& g, std::uint64_t n);

// The robust figures of one replicate: those of its result record.
struct RobustFigures {
  float smo;            // measurement SD
  float urel;           // U' of measurement for one sample: ((cf u) 100) / am
  float share_l, share_b, share_e;  // shares of the total variance, percent
};
RobustFigures replicate_figures(const Anova& r, const RobustWork& w, float cf);

// The percentile interval of the values that are numbers at the two-sided
// level P: the quantiles at alpha/2 and 1 - alpha/2 (alpha = 1 - P/100) by
// linear interpolation between order statistics, Hyndman and Fan's type 7
// (h = (m - 1) p on the values sorted ascending, counted from 0; NumPy's and
// R's default). Not a number when no value is a number or P is outside
// (0, 100).
//   {1, 2, 3, 4, 5}, P = 50: [2, 4];  {1, 2, 3, 4}, P = 90: [1.15, 3.85]
Interval percentile_interval(std::vector<double> values, double P);

// Called with (replicates done, replicates in all), on the calling thread.
using BootstrapProgress = std::function<void(int, int)>;

// Resamples the d.nlabs() sites with replacement `replicates` times (each
// drawn site keeps its four values and four logarithms), runs anova and then
// rivada on each replicate as the program runs them on the variable, and
// gives percentile intervals at P of the robust measurement SD, of U' of
// measurement for one sample with the coverage factor cf, and of the three
// shares. A replicate whose figure is not a number is dropped from that
// figure's interval.
//
// The result depends on the design, replicates, seed, cf and P only: the
// replicates are spread over the workers of `pool`, the calling thread
// among them (at most one a replicate, and at most 64), each with its own
// working storage (some megabytes), and every replicate draws from its own
// stream. The workers' floating-point flags stay on
// their threads, and the calling thread's flags are left as they were found.
// With fewer than one site or one replicate, nothing is resampled and the
// intervals are not numbers. `progress`, if given, is called on the calling
// thread as replicates end, last with (replicates, replicates).
BootstrapIntervals bootstrap_robust(const Design& d, int replicates, unsigned long long seed, float cf,
                                    double P, WorkerPool& pool, const BootstrapProgress& progress = {});

// The same for a variable of two samples a site of one or two analyses
// each: the sites of t resampled with replacement, each keeping its own
// values (its design), and the general robust estimator (robust/general.h,
// with analytical_sd) on each replicate; the figures as its record takes
// them (robust/general_record.h). The draws are bootstrap_robust's: the
// same seed picks the same sites.
BootstrapIntervals bootstrap_general(const GeneralTable& t, double analytical_sd, int replicates,
                                     unsigned long long seed, float cf, double P, WorkerPool& pool,
                                     const BootstrapProgress& progress = {});

}  // namespace velmaro
