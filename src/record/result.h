// Room record/: the plain structs the other rooms hand each other: the
// capacities, the design arrays and the working and final results of each
// variable.
//
// The result record of one variable: every figure that any output shows,
// in single precision exactly as the analyses computed it, and the facts
// behind the figures. The analyses fill it; every writer only reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "record/capacities.h"
#include "record/design_kind.h"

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
  float scale[3];          // the scale each level ended with
};

// A residual of the robust analysis's last pass beyond three of its level's
// scales: an analysis far from its sample's centre (analytical), a sample
// centre far from its site's (sampling), a site centre far from the robust
// mean (geochemical).
struct Outlier {
  int level = 0;           // 0 analytical, 1 sampling, 2 geochemical
  int site = 0;            // from 1, in the order of the table
  int sample = 0;          // from 1 at the analytical level; 0 otherwise
  int value_count = 0;     // values[]: the sample's analyses, the site's
  float values[2] = {};    // sample centres, or the site's centre alone
  double size = 0;         // |residual| / (sqrt((m - 1)/m) x scale)
};

// An outlier as summary.json shows it, in 16 bytes: a command-line run keeps
// the outliers that only that file lists so (a full table rich in outliers
// holds hundreds of thousands).
struct ShortOutlier {
  float values[2] = {};
  float size = 0;             // the size to single precision, as summary.json prints it
  std::uint16_t site = 0;     // from 1
  std::uint8_t level = 0;
  std::uint8_t sample_count = 0;  // the sample (below 16) + 16 x the count of values
};
static_assert(sizeof(ShortOutlier) == 16, "an outlier kept short takes 16 bytes");
static_assert(mbatch < 16 && mlabs <= 65535, "a short outlier holds every sample and site");
inline int sample_of(const ShortOutlier& o) { return o.sample_count % 16; }
inline int value_count_of(const ShortOutlier& o) { return o.sample_count / 16; }

// The picture of a large table's sites (more than picture_sites) draws the
// sites' centres as one line: what it needs of them, kept in place of the
// centres themselves.
struct CentreLine {
  bool kept = false;     // true: this stands for site_centres
  int sites = 0;         // centres in all
  int finite_sites = 0;  // of them finite
  bool any = false;      // lo and hi hold the span of the finite centres
  double lo = 0, hi = 0;
  std::vector<float> points;  // the centres the line goes through, in order
  std::vector<int> ranks;     // the rank among the centres of each outlier drawn, largest first
};

// What one site shows in the picture of a table's sites: its four values,
// its sample and site centres, and how far out each residual lies (0
// within 1.5 scales, 1 limited, 2 an outlier).
struct SitePoint {
  float value[4];          // sample 1 analyses 1 and 2, sample 2 analyses 1 and 2
  float sample_centre[2];
  float centre;
  unsigned char value_mark[4];
  unsigned char sample_mark[2];
  unsigned char site_mark;
};

// The robust analysis read back at its last pass (command-line mode): its
// outliers and limited values from its own last scales and centres, the
// sites for the picture, and the robust uncertainty factors from the
// analysis of the logarithms.
struct RobustDetail {
  bool computed = false;
  int residuals[3] = {};        // residuals of each level
  int limited[3] = {};          // of them beyond 1.5 scales: limited by the last pass
  int outlier_count[3] = {};    // groups with a residual beyond 3 scales
  std::vector<Outlier> outliers;        // largest first
  // A command-line run keeps whole only the first outliers, which the
  // report and the console show: the rest, in the same order, short (with
  // the summary files) or left out (without them: only counted).
  std::vector<ShortOutlier> later_outliers;
  std::size_t outliers_left_out = 0;
  // The short ones' lines as summary.json holds them, where they are made
  // beside the analyses (a command-line run that spills them), until they
  // are spilled.
  std::string later_lines;
  std::vector<float> site_centres;      // every site's robust centre, by site
  CentreLine centre_line;               // or, kept in their place, what the picture needs of them
  std::vector<SitePoint> sites;         // every site, for tables of up to picture_sites
  double ufactor[3] = {__builtin_nan(""), __builtin_nan(""), __builtin_nan("")};  // sampling, analytical, measurement
  bool ufactor_computed = false;
};

// The outliers found: those kept whole, short, and left out.
inline std::size_t outliers_found(const RobustDetail& d) {
  return d.outliers.size() + d.later_outliers.size() + d.outliers_left_out;
}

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
  // The sampling and measurement intervals are approximate: a general design
  // whose sites differ in their numbers of values.
  bool approximate = false;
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

// The design of the variable's values and what the analysis made of it
// (command-line mode). The defaults are the dialogue's: every site 2 x 2.
struct DesignFacts {
  DesignKind kind = DesignKind::balanced;
  int samples = 2;            // b, of a balanced or extended design
  int analyses = 2;           // r, of the same
  bool whole = true;          // every site of the table in the analysis, 2 x 2: the dialogue's own
  int sites_in_table = 0;
  int sites_used = 0;
  long values_used = 0;
  double k1 = 2, k2 = 2, k3 = 4;  // the coefficients of the expected mean squares
  double df_t = __builtin_nan(""), df_s = __builtin_nan(""), df_a = __builtin_nan("");
  bool parts_told_apart = true;   // false: duplicate samples alone, no analytical SD given
  double analytical_sd = __builtin_nan("");  // --analytical-sd, where it was used
  bool general = false;           // the general estimators made the figures
  bool mixed = false;             // sites of different numbers of values (unbalanced)
  std::vector<std::string> left_out;  // the names of the sites left out
};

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
  RobustDetail detail;           // command-line mode
  DesignFacts design;            // command-line mode
};

}  // namespace velmaro
