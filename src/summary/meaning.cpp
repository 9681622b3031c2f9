#include <cmath>

#include "summary/summary.h"
#include "summary/text.h"
#include "text/shortest.h"

namespace velmaro {

Fitness fitness(const VariableResult& v, float limit_pct) {
  const FlagKeeper keep;  // converting a subnormal value raises the denormal flag
  const double share = static_cast<double>(v.robust.share[measurement]);
  if (!std::isfinite(share)) return Fitness::undefined;
  return share <= static_cast<double>(limit_pct) ? Fitness::yes : Fitness::no;
}

std::string_view fitness_text(Fitness f) {
  switch (f) {
    case Fitness::yes: return "yes";
    case Fitness::no: return "no";
    case Fitness::undefined: break;
  }
  return "";
}

bool analyses_differ(const VariableResult& v) {
  const FlagKeeper keep;  // converting a subnormal value raises the denormal flag
  const double c = static_cast<double>(v.classical.urel[2]);
  const double r = static_cast<double>(v.robust.urel[2]);
  if (!std::isfinite(c) || !std::isfinite(r) || !(c > 0.0) || !(r > 0.0)) return false;
  return c > differ_factor * r || r > differ_factor * c;
}

std::string site_text(const TableSummary& s, int site) {
  const FlagKeeper keep;  // converting a subnormal value raises the denormal flag
  if (site >= 1 && static_cast<std::size_t>(site) <= s.sites.size())
    return s.sites[static_cast<std::size_t>(site - 1)];
  return integer_text(site);
}

}  // namespace velmaro
