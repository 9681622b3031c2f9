#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records.h"
#include "summary/summary.h"

namespace velmaro {
namespace {

// A record with nothing to note: ten sites, every level ended exactly.
VariableResult plain() {
  VariableResult v{};
  v.sites = 10;
  v.cf = 2.0f;
  v.cl = 95.0f;
  return v;
}

TEST(Notes, NoneForAPlainRecord) { EXPECT_TRUE(notes(plain()).empty()); }

TEST(Notes, EachCaseHasItsText) {
  struct Case {
    const char* what;
    void (*set)(VariableResult&);
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"five sites", [](VariableResult& v) { v.sites = 5; },
       {"only 5 sites, fewer than the 8 recommended: the figures are rough"}},
      {"seven sites", [](VariableResult& v) { v.sites = 7; },
       {"only 7 sites, fewer than the 8 recommended: the figures are rough"}},
      {"one site", [](VariableResult& v) { v.sites = 1; },
       {"only 1 site, fewer than the 8 recommended: the figures are rough"}},
      {"eight sites are enough", [](VariableResult& v) { v.sites = 8; }, {}},
      {"sampling set to zero", [](VariableResult& v) { v.classical.sampling_set_to_zero = true; },
       {"classical sampling variance below zero, set to 0"}},
      {"geochemical set to zero", [](VariableResult& v) { v.classical.geochemical_set_to_zero = true; },
       {"classical geochemical variance below zero, set to 0"}},
      {"values not above zero", [](VariableResult& v) { v.classical.nonpositive_values = 3; },
       {"3 values zero or negative: no uncertainty factors"}},
      {"one value not above zero", [](VariableResult& v) { v.classical.nonpositive_values = 1; },
       {"1 value zero or negative: no uncertainty factors"}},
      {"cycle", [](VariableResult& v) {
         v.robust.level[2] = {41, LevelEnd::cycle, 2};
       }, {"robust geochemical level ended in a cycle of 2 states after 41 passes"}},
      {"bound", [](VariableResult& v) { v.robust.level[1] = {100000, LevelEnd::bound, 0}; },
       {"robust sampling level stopped at the bound of 100000 passes"}},
      {"scale not a number", [](VariableResult& v) { v.robust.level[0] = {0, LevelEnd::not_a_number, 0}; },
       {"robust analytical level ended on a scale that is not a number"}},
      {"tolerance is normal", [](VariableResult& v) { v.robust.level[2] = {9, LevelEnd::tolerance, 0}; }, {}},
      {"few degrees of freedom", [](VariableResult& v) {
         v.intervals.computed = true;
         v.intervals.dof_measurement = 3.21;
       }, {"effective degrees of freedom of the measurement variance 3.21, below 4: its intervals are wide"}},
      {"few degrees, intervals not computed", [](VariableResult& v) { v.intervals.dof_measurement = 3.21; }, {}},
      {"sampling interval", [](VariableResult& v) {
         v.classical.sampling_set_to_zero = true;
         v.intervals.computed = true;
         v.intervals.dof_measurement = 12;
         v.intervals.sd_sampling = {0.0, 3.0814};
       }, {"classical sampling variance below zero, set to 0",
           "classical sampling SD 95 % interval 0 to 3.08: compatible with zero"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VariableResult v = plain();
    c.set(v);
    EXPECT_EQ(notes(v), c.want);
  }
}

TEST(Notes, NoneHoldsTheJoiningText) {
  const TableSummary s = generated_summary(50);
  for (const VariableResult& v : s.results)
    for (const std::string& n : notes(v)) EXPECT_EQ(n.find("; "), std::string::npos) << n;
}

}  // namespace
}  // namespace velmaro
