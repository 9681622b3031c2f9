// Room summary/: summary.csv, summary.json and report.html of a command-line
// run, written from the result records.
//
// The summary files of a command-line run: summary.csv, summary.json and
// report.html. The writers only read the result records and return each
// file's content; the run writes them through the I/O layer. They compute
// nothing but text, and leave the floating-point flags as they found them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "record/result.h"

namespace velmaro {

// Where a summary file's text goes, piece by piece, in order.
using TextSink = std::function<void(std::string_view)>;

// Everything the summary files show: the run and one record a variable.
struct TableSummary {
  std::string program;        // "VELMARO4B_EN"
  std::string version;        // "1.0.0"
  std::string build;          // the build, e.g. "linux x86-64, g++ 12.2.0"
  std::string table_path;     // the input table as given: any bytes
  std::uint64_t table_bytes = 0;
  std::string date_time_utc;  // ISO 8601, e.g. "2026-12-16T04:17:01Z"
  float k = 2.0f;             // coverage factor
  float p = 95.0f;            // confidence level, percent
  float fit_share = 20.0f;    // the measurement share fit for purpose, percent
  int digits = 4;             // significant digits of the report's figures
  // The full name of each variable, in the order of `results`: the header's
  // bytes as they stand (longer than the record's 18-character field, any
  // bytes). A record without a name here shows its field, trailing blanks
  // removed.
  std::vector<std::string> names;
  std::vector<VariableResult> results;
  // The sites' names as the table writes them, and notes on the whole
  // table (summary/table_notes.h), which every variable's notes are
  // followed by in summary.csv.
  std::vector<std::string> sites;
  std::vector<std::string> table_notes;
  // Where the run keeps the short outliers of its records elsewhere (the
  // records count them in outliers_left_out): writes the lines of variable
  // i's, as short_outlier_lines gave them, into the sink. Empty: none.
  std::function<void(std::size_t, const TextSink&)> outliers_elsewhere;
};

// The text naming site `site` (from 1, in the order of the table): its
// identifier where known, else its place.
std::string site_text(const TableSummary& s, int site);

// The name of variable i: names[i], or the record's field without its
// trailing blanks (and NUL bytes, in a field never filled).
std::string variable_name(const TableSummary& s, std::size_t i);

// Short texts a user must know about one variable's figures, in this order:
// few sites, classical variances set to zero, values zero or negative,
// values too small for single precision to hold their squares, how a robust
// level ended when not by its normal test, with intervals few effective
// degrees of freedom and the sampling interval of a sampling variance set to
// zero, and the files of a variable given a suffix to keep them apart from
// another file's. None holds "; ", which joins them in the CSV file.
//   "only 5 sites, fewer than the 8 recommended: the figures are rough"
//   "robust geochemical level ended in a cycle of 2 states after 41 passes"
//   "classical sampling SD 95 % interval 0 to 3.08: compatible with zero"
//   "files cu2X.TXT and cu2P.DAT, as an earlier variable's files have the
//    stem cu (letter case aside)"
std::vector<std::string> notes(const VariableResult& v);

// The design as summary.csv, JSON and the report name it: "balanced 2x2",
// "extended 3x2" (b samples x r analyses), "unbalanced", "duplicates".
std::string design_name(const DesignFacts& d);
// The design in words for the report's headings: "2 samples x 2 analyses
// a site", "2 samples of 1 or 2 analyses a site (3 to 4 values)", ...
std::string design_words(const DesignFacts& d);

// The notes that the console summary shows too: values too small for single
// precision, and files kept apart.
std::vector<std::string> console_notes(const VariableResult& v);

// Fitness for purpose: the robust measurement share of the total variance
// at most the limit (percent), the criterion of geochemical surveys
// (Ramsey, Thompson and Hale, J. Geochem. Explor. 44 (1992) 23-36); not
// defined where the share is not a number.
enum class Fitness { undefined, yes, no };
Fitness fitness(const VariableResult& v, float limit_pct);
// "yes", "no", or "" when not defined.
std::string_view fitness_text(Fitness f);

// The robust U' differs from the classical by more than this factor: the
// report says why (the outliers, or many moderately large differences).
constexpr double differ_factor = 1.5;
bool analyses_differ(const VariableResult& v);

constexpr const char* robust_level_names[3] = {"analytical", "sampling", "geochemical"};

// The outliers of a variable that any output but summary.json shows: the
// report lists and draws at most this many, the console one.
constexpr std::size_t whole_outliers = 8;

// Keeps of a variable's record only what the outputs need, as soon as its
// analyses have filled it (a full table's records would otherwise hold tens
// of megabytes): of a table too large for the picture of every site, its
// centres' line in place of the centres; the first whole_outliers outliers
// whole and the others short. Without the summary files (`files` false),
// only what the console shows: the others counted, the centres dropped.
// The files and the console then show what the whole record gives.
void keep_for_summary(VariableResult& v, bool files);

// Each site's name as summary.json writes it: a JSON string of the name
// made valid UTF-8.
std::vector<std::string> site_texts(const std::vector<std::string>& ids);

// The lines of summary.json that list a variable's outliers kept short
// (later_outliers), as the file holds them but for the variable's indent,
// appended to `out`, the sites named by `site_texts` (of the table's site
// names): for a run to keep elsewhere (TableSummary::outliers_elsewhere).
void short_outlier_lines(const RobustDetail& detail, const std::vector<std::string>& site_texts, std::string& out);

// What the picture of a large table's sites takes of its centres and of the
// outliers drawn (the first of `outliers`).
CentreLine centre_line(const std::vector<float>& centres, const std::vector<Outlier>& outliers);

// summary.csv: RFC 4180, UTF-8 without a byte-order mark, LF line ends; a
// header row and one row a variable (columns: summary/columns.h).
std::string summary_csv(const TableSummary& s);

// summary.json: the run, then every variable's figures, robust levels,
// intervals, bootstrap intervals and notes. Numbers are JSON numbers that
// read back to the record's values (a float through its shortest text);
// not a number is null, infinity the string "inf" or "-inf". Names and the
// path are made valid UTF-8 by utf8_clean (summary/text.h).
// Written piece by piece into `out` (the file is tens of megabytes on a
// full table rich in outliers: it is never held whole), or as one string.
void summary_json(const TableSummary& s, const TextSink& out);
std::string summary_json(const TableSummary& s);

// report.html: one self-contained page (inline CSS and SVG, no script,
// nothing fetched) with the run, a reading guide, an overview of every
// variable and a section for each.
std::string report_html(const TableSummary& s);

}  // namespace velmaro
