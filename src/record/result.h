// The result record of one variable: every figure that any output shows,
// in single precision exactly as the analyses computed it, and the facts
// behind the figures. The analyses fill it; every writer only reads it.
#pragma once

namespace velmaro {

// Name characters of a variable in the reports.
constexpr int field_length = 18;

// The four value columns of a result line.
enum Column { geochemical = 0, sampling = 1, analytical = 2, measurement = 3 };

struct ClassicalResult {
  float ybar;              // grand mean
  float ssl, ssb, sse;     // sums of squares: sites, samples, analyses
  float msl, msb, mse;     // mean squares of the same levels
  float sd[4];             // standard deviations (measurement: smo)
  float var[4];            // variances (measurement: sm)
  float share[4];          // shares of the total variance, in percent
  float urel[3];           // expanded relative uncertainties (sampling, analytical, measurement), %
  float ufactor[3];        // expanded uncertainty factors from the logarithms
  float sd_total;          // total standard deviation
  // A difference of mean squares below zero (or not a number) that pos()
  // set to zero: the sampling and the geochemical variance.
  bool sampling_set_to_zero;
  bool geochemical_set_to_zero;
  int nonpositive_values;  // values that are zero or negative (no logarithm)
};

// How a level of the robust analysis ended.
enum class LevelEnd { exact, tolerance, not_a_number, cycle, bound };

struct RobustLevel {
  int passes = 0;
  LevelEnd end = LevelEnd::exact;
  int cycle_length = 0;  // states in the cycle, when it ended by one
};

struct RobustResult {
  float am;                // robust grand mean
  float msl, msb, mse;     // robust mean squares
  float sd[4];             // standard deviations (measurement: smo)
  float var[4];            // variances (measurement: sm)
  float share[4];          // shares of the total variance, in percent
  float urel[3];           // expanded relative uncertainties (sampling, analytical, measurement), %
  float sd_total;          // total standard deviation
  float u;                 // uncertainty of one sample
  float eu;                // its expanded form
  float eu_rel;            // its expanded relative form, %
  float u_site;            // uncertainty of the mean of a site's four measurements
  float eu_site_rel;       // its expanded relative form, %
  RobustLevel level[3];    // analytical, sampling, geochemical
};

// An interval [lo, hi]; not a number where it was not computed.
struct Interval {
  double lo = __builtin_nan("");
  double hi = __builtin_nan("");
};

// How sure the classical figures are: confidence intervals at the run's
// confidence level and the coverage factor from the degrees of freedom.
// Double precision; computed from the single-precision mean squares.
struct ClassicalIntervals {
  bool computed = false;
  Interval sd_analytical, sd_sampling, sd_measurement;
  Interval urel_measurement;                       // percent of the mean, with the user's k
  double dof_measurement = __builtin_nan("");      // Welch-Satterthwaite degrees of freedom
  double k_t = __builtin_nan("");                  // t quantile at (1 + P/100)/2
  double urel_measurement_kt = __builtin_nan("");  // U' of measurement with k_t, percent
};

// Percentile intervals of the robust figures from resampling the sites.
struct BootstrapIntervals {
  int replicates = 0;  // 0: not asked for
  unsigned long long seed = 0;
  Interval sd_measurement, urel_measurement;
  Interval share_geochemical, share_sampling, share_analytical;
};

// Longest stem of a variable's own files, <stem>X.TXT and <stem>P.DAT.
constexpr int stem_capacity = 20;

// The stems of a variable's own files, when the command line gave them a
// suffix to keep them apart from another file's (NUL-terminated).
struct OwnFiles {
  bool kept_apart = false;
  char given[stem_capacity + 1] = {};  // the stem the name gives
  char stem[stem_capacity + 1] = {};   // the stem of its files
};

// Values too small for single precision to hold their squares (see
// squares_underflow in classical/anova.h).
enum class TooSmall { no, values, differences };

struct VariableResult {
  char field[field_length];  // the name as the reports print it, padded with blanks
  int sites = 0;
  float cf = 2.0f;           // coverage factor
  float cl = 95.0f;          // confidence level, percent
  ClassicalResult classical;
  RobustResult robust;
  ClassicalIntervals intervals;  // command-line mode only
  BootstrapIntervals bootstrap;  // command-line mode, on request
  OwnFiles files;                // command-line mode
  TooSmall too_small = TooSmall::no;  // command-line mode
};

}  // namespace velmaro
