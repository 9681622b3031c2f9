// Result records for the summary tests: computed by the program's own
// analyses from a table, or from a generated set of tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "summary/summary.h"

namespace velmaro {

// One variable's values: four a site (sample 1 analyses 1 and 2, sample 2
// analyses 1 and 2).
using SiteValues = std::vector<float>;

// Runs the classical and the robust analysis on the values and fills the
// record with their figures (classical_figures, robust_figures), as the
// variable loop does.
VariableResult analysed(const std::string& name, const std::vector<SiteValues>& sites, float cf,
                        float cl);

// Reads a table in the program's layout (README: a header of names and the
// site title, then four lines a site); returns false when it cannot.
bool read_table(const std::string& path, std::vector<std::string>& names,
                std::vector<std::vector<SiteValues>>& variables);

// The run of the bundled example, analysed.
TableSummary example_summary(const std::string& path);

// n generated variables (realistic nested data from a fixed xorshift
// stream, analysed as above), with hostile names, few sites, values zero or
// negative, a mean of zero, all values equal, and made-up intervals,
// bootstrap intervals and robust level ends on some of them.
TableSummary generated_summary(int n);

// A filled summary of the run's facts (program, table, date) for tests.
TableSummary run_facts();

}  // namespace velmaro

namespace velmaro {

// The rows of a CSV text, read by RFC 4180 (a reference reader for the
// tests: quoted fields, doubled quotes, line ends inside quotes).
std::vector<std::vector<std::string>> read_csv(const std::string& text);

}  // namespace velmaro
