// The columns of summary.csv and where each figure comes from in the
// record: one table that the CSV, JSON and HTML writers and their tests
// share, so a figure has one name everywhere.
//
// JSON puts the classical figures under "classical" and the robust ones
// under "robust", each under its column name without the "c_" or "r_";
// the interval columns go under "intervals" and "bootstrap" as
// {"lo": .., "hi": ..} objects named by `key`.
#pragma once

#include <string_view>

#include "record/result.h"

namespace velmaro {

using FloatOf = float (*)(const VariableResult&);
using DoubleOf = double (*)(const VariableResult&);

struct FloatColumn {
  std::string_view name;  // CSV column
  FloatOf get;
};

// Figures of a variable, as the text reports print them.
inline constexpr FloatColumn classical_columns[] = {
    {"c_mean",                   [](const VariableResult& v) { return v.classical.ybar; }},
    {"c_sd_geochemical",         [](const VariableResult& v) { return v.classical.sd[geochemical]; }},
    {"c_sd_sampling",            [](const VariableResult& v) { return v.classical.sd[sampling]; }},
    {"c_sd_analytical",          [](const VariableResult& v) { return v.classical.sd[analytical]; }},
    {"c_sd_measurement",         [](const VariableResult& v) { return v.classical.sd[measurement]; }},
    {"c_sd_total",               [](const VariableResult& v) { return v.classical.sd_total; }},
    {"c_var_geochemical",        [](const VariableResult& v) { return v.classical.var[geochemical]; }},
    {"c_var_sampling",           [](const VariableResult& v) { return v.classical.var[sampling]; }},
    {"c_var_analytical",         [](const VariableResult& v) { return v.classical.var[analytical]; }},
    {"c_var_measurement",        [](const VariableResult& v) { return v.classical.var[measurement]; }},
    {"c_share_geochemical_pct",  [](const VariableResult& v) { return v.classical.share[geochemical]; }},
    {"c_share_sampling_pct",     [](const VariableResult& v) { return v.classical.share[sampling]; }},
    {"c_share_analytical_pct",   [](const VariableResult& v) { return v.classical.share[analytical]; }},
    {"c_share_measurement_pct",  [](const VariableResult& v) { return v.classical.share[measurement]; }},
    {"c_urel_sampling_pct",      [](const VariableResult& v) { return v.classical.urel[0]; }},
    {"c_urel_analytical_pct",    [](const VariableResult& v) { return v.classical.urel[1]; }},
    {"c_urel_measurement_pct",   [](const VariableResult& v) { return v.classical.urel[2]; }},
    {"c_ufactor_sampling",       [](const VariableResult& v) { return v.classical.ufactor[0]; }},
    {"c_ufactor_analytical",     [](const VariableResult& v) { return v.classical.ufactor[1]; }},
    {"c_ufactor_measurement",    [](const VariableResult& v) { return v.classical.ufactor[2]; }},
};

inline constexpr FloatColumn robust_columns[] = {
    {"r_mean",                   [](const VariableResult& v) { return v.robust.am; }},
    {"r_sd_geochemical",         [](const VariableResult& v) { return v.robust.sd[geochemical]; }},
    {"r_sd_sampling",            [](const VariableResult& v) { return v.robust.sd[sampling]; }},
    {"r_sd_analytical",          [](const VariableResult& v) { return v.robust.sd[analytical]; }},
    {"r_sd_measurement",         [](const VariableResult& v) { return v.robust.sd[measurement]; }},
    {"r_sd_total",               [](const VariableResult& v) { return v.robust.sd_total; }},
    {"r_var_geochemical",        [](const VariableResult& v) { return v.robust.var[geochemical]; }},
    {"r_var_sampling",           [](const VariableResult& v) { return v.robust.var[sampling]; }},
    {"r_var_analytical",         [](const VariableResult& v) { return v.robust.var[analytical]; }},
    {"r_var_measurement",        [](const VariableResult& v) { return v.robust.var[measurement]; }},
    {"r_share_geochemical_pct",  [](const VariableResult& v) { return v.robust.share[geochemical]; }},
    {"r_share_sampling_pct",     [](const VariableResult& v) { return v.robust.share[sampling]; }},
    {"r_share_analytical_pct",   [](const VariableResult& v) { return v.robust.share[analytical]; }},
    {"r_share_measurement_pct",  [](const VariableResult& v) { return v.robust.share[measurement]; }},
    {"r_urel_sampling_pct",      [](const VariableResult& v) { return v.robust.urel[0]; }},
    {"r_urel_analytical_pct",    [](const VariableResult& v) { return v.robust.urel[1]; }},
    {"r_urel_measurement_pct",   [](const VariableResult& v) { return v.robust.urel[2]; }},
    {"r_u_one_sample",           [](const VariableResult& v) { return v.robust.u; }},
    {"r_eu_one_sample",          [](const VariableResult& v) { return v.robust.eu; }},
    {"r_u_site",                 [](const VariableResult& v) { return v.robust.u_site; }},
    {"r_eurel_site_pct",         [](const VariableResult& v) { return v.robust.eu_site_rel; }},
};

struct DoubleColumn {
  std::string_view name;  // CSV column
  std::string_view key;   // JSON key
  std::string_view end;   // "lo" or "hi" of an interval; empty for a single value
  DoubleOf get;
};

// Computed when intervals.computed; empty cells otherwise.
inline constexpr DoubleColumn interval_columns[] = {
    {"c_sd_analytical_lo",     "sd_analytical",       "lo", [](const VariableResult& v) { return v.intervals.sd_analytical.lo; }},
    {"c_sd_analytical_hi",     "sd_analytical",       "hi", [](const VariableResult& v) { return v.intervals.sd_analytical.hi; }},
    {"c_sd_sampling_lo",       "sd_sampling",         "lo", [](const VariableResult& v) { return v.intervals.sd_sampling.lo; }},
    {"c_sd_sampling_hi",       "sd_sampling",         "hi", [](const VariableResult& v) { return v.intervals.sd_sampling.hi; }},
    {"c_sd_measurement_lo",    "sd_measurement",      "lo", [](const VariableResult& v) { return v.intervals.sd_measurement.lo; }},
    {"c_sd_measurement_hi",    "sd_measurement",      "hi", [](const VariableResult& v) { return v.intervals.sd_measurement.hi; }},
    {"c_urel_measurement_lo",  "urel_measurement_pct", "lo", [](const VariableResult& v) { return v.intervals.urel_measurement.lo; }},
    {"c_urel_measurement_hi",  "urel_measurement_pct", "hi", [](const VariableResult& v) { return v.intervals.urel_measurement.hi; }},
    {"c_dof_measurement",      "dof_measurement",     "",   [](const VariableResult& v) { return v.intervals.dof_measurement; }},
    {"c_k_t",                  "k_t",                 "",   [](const VariableResult& v) { return v.intervals.k_t; }},
    {"c_urel_measurement_kt",  "urel_measurement_kt_pct", "", [](const VariableResult& v) { return v.intervals.urel_measurement_kt; }},
};

// Present when bootstrap.replicates > 0 (the replicates and the seed are
// integers: their columns follow these).
inline constexpr DoubleColumn bootstrap_columns[] = {
    {"r_sd_measurement_lo",    "sd_measurement",        "lo", [](const VariableResult& v) { return v.bootstrap.sd_measurement.lo; }},
    {"r_sd_measurement_hi",    "sd_measurement",        "hi", [](const VariableResult& v) { return v.bootstrap.sd_measurement.hi; }},
    {"r_urel_measurement_lo",  "urel_measurement_pct",  "lo", [](const VariableResult& v) { return v.bootstrap.urel_measurement.lo; }},
    {"r_urel_measurement_hi",  "urel_measurement_pct",  "hi", [](const VariableResult& v) { return v.bootstrap.urel_measurement.hi; }},
    {"r_share_geochemical_lo", "share_geochemical_pct", "lo", [](const VariableResult& v) { return v.bootstrap.share_geochemical.lo; }},
    {"r_share_geochemical_hi", "share_geochemical_pct", "hi", [](const VariableResult& v) { return v.bootstrap.share_geochemical.hi; }},
    {"r_share_sampling_lo",    "share_sampling_pct",    "lo", [](const VariableResult& v) { return v.bootstrap.share_sampling.lo; }},
    {"r_share_sampling_hi",    "share_sampling_pct",    "hi", [](const VariableResult& v) { return v.bootstrap.share_sampling.hi; }},
    {"r_share_analytical_lo",  "share_analytical_pct",  "lo", [](const VariableResult& v) { return v.bootstrap.share_analytical.lo; }},
    {"r_share_analytical_hi",  "share_analytical_pct",  "hi", [](const VariableResult& v) { return v.bootstrap.share_analytical.hi; }},
};

// The robust uncertainty factors from the robust analysis of the
// logarithms (command-line mode, values all above zero), beside the
// classical c_ufactor_ columns.
inline constexpr DoubleColumn robust_factor_columns[] = {
    {"r_ufactor_sampling",     "ufactor_sampling",    "", [](const VariableResult& v) { return v.detail.ufactor[0]; }},
    {"r_ufactor_analytical",   "ufactor_analytical",  "", [](const VariableResult& v) { return v.detail.ufactor[1]; }},
    {"r_ufactor_measurement",  "ufactor_measurement", "", [](const VariableResult& v) { return v.detail.ufactor[2]; }},
};

// The counts of outliers per level (beyond 3 scales), then fit_for_purpose.
inline constexpr std::string_view outlier_count_columns[3] = {
    "r_outliers_analytical", "r_outliers_sampling", "r_outliers_geochemical"};

// The JSON key of a figure column: its name without "c_" or "r_".
constexpr std::string_view json_key(std::string_view column) { return column.substr(2); }

}  // namespace velmaro
