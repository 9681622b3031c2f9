// The picture of the sites in report.html: every site's values and its
// robust centre, or for a large table the sites' centres as one line with
// the largest outliers on it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "text/shortest.h"
#include "summary/html_parts.h"
#include "summary/text.h"

namespace velmaro {

namespace {

// 7. The picture of the sites: every site's four values (sample 1 left,
//    sample 2 right, each with its two analyses) and its robust centre,
//    the sites ordered by their centre, for tables of up to picture_sites
//    sites; for larger ones the sites' centres as one line and the largest
//    outliers on it. Values limited by the robust analysis's last pass are
//    ringed, outliers drawn large and outlined: told apart by shape when
//    printed in grey.
constexpr std::size_t drawn_outliers = 8;
static_assert(drawn_outliers <= whole_outliers);
constexpr int centre_points = 10;  // points of the centres' line of a large table

// The picture's frame: a value axis on a log scale where every value drawn
// is above zero and they span more than a factor 20 (skewed data), else
// linear. Coordinates in whole units: the picture is 910 wide.
struct Picture {
  double left = 56, right = 900, top = 34, bottom = 270;
  double lo = 0, hi = 1;
  bool log = false;
  int n = 1;
  double x(double rank) const { return left + (rank + 0.5) * (right - left) / n; }
  double y(double value) const {
    const double at = log ? (std::log(value) - std::log(lo)) / (std::log(hi) - std::log(lo)) : (value - lo) / (hi - lo);
    return std::min(bottom + 8, std::max(top - 8, bottom - at * (bottom - top)));
  }
};

void dot(std::string& path, double x, double y) { path += "M" + whole(x) + " " + whole(y) + "h0"; }

}  // namespace

namespace {

// The rank of the k-th of the `points` centres a large table's line goes
// through, evenly spaced among the finite ones.
int line_rank(int k, int points, int finite_sites) {
  return points == 1 ? 0 : static_cast<int>(std::lround(static_cast<double>(k) * (finite_sites - 1) / (points - 1)));
}

}  // namespace

CentreLine centre_line(const std::vector<float>& centres, const std::vector<Outlier>& outliers) {
  CentreLine line;
  line.kept = true;
  line.sites = static_cast<int>(centres.size());
  // The centres in order (not a number left out), and the span of the
  // finite ones, taken in the order of the table.
  std::vector<float> sorted;
  sorted.reserve(centres.size());
  for (const float c : centres) {
    if (!std::isnan(c)) sorted.push_back(c);
    const double d = static_cast<double>(c);
    if (!finite(d)) continue;
    if (!line.any) line.lo = line.hi = d, line.any = true;
    line.lo = std::min(line.lo, d), line.hi = std::max(line.hi, d);
  }
  std::sort(sorted.begin(), sorted.end());
  for (const float c : sorted) line.finite_sites += finite(static_cast<double>(c)) ? 1 : 0;
  const int points = std::min(centre_points, line.sites);
  for (int k = 0; k < points && line.finite_sites > 0; ++k)
    line.points.push_back(sorted[static_cast<std::size_t>(line_rank(k, points, line.finite_sites))]);
  // An outlier's site by its centre: the first place of that centre among
  // the sorted ones; a centre that is not a number last.
  const std::size_t drawn = std::min(drawn_outliers, outliers.size());
  for (std::size_t k = 0; k < drawn; ++k) {
    const float c = centres[static_cast<std::size_t>(outliers[k].site - 1)];
    line.ranks.push_back(std::isnan(c) ? line.sites - 1
                                       : static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), c) - sorted.begin()));
  }
  return line;
}

void sites_picture(std::string& out, const VariableResult& v) {
  const RobustDetail& x = v.detail;
  const std::vector<float>& centres = x.site_centres;
  if (!x.computed || (centres.empty() && !x.centre_line.kept)) return;
  const bool every = !x.sites.empty();
  // A large table: its centres' line, kept in their place or made here.
  CentreLine made;
  if (!every && !x.centre_line.kept) made = centre_line(centres, x.outliers);
  const CentreLine& line = every || !x.centre_line.kept ? made : x.centre_line;
  if (!every && line.sites == 0) return;
  // 1. Every site by its centre (not a number last): the rank of each
  //    site drawn, sites of equal centres side by side in the order of the
  //    table.
  std::vector<int> rank;
  if (every) {
    std::vector<int> order(centres.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const float ca = centres[static_cast<std::size_t>(a)], cb = centres[static_cast<std::size_t>(b)];
      if (std::isnan(cb)) return !std::isnan(ca);
      return ca < cb;
    });
    rank.resize(centres.size());
    for (std::size_t r = 0; r < order.size(); ++r) rank[static_cast<std::size_t>(order[r])] = static_cast<int>(r);
  }
  // 2. The span of the values drawn.
  Picture p;
  p.n = every ? static_cast<int>(centres.size()) : line.sites;
  bool any = false;
  auto take = [&](float value) {
    const double d = static_cast<double>(value);
    if (!finite(d)) return;
    if (!any) p.lo = p.hi = d, any = true;
    p.lo = std::min(p.lo, d), p.hi = std::max(p.hi, d);
  };
  if (every) {
    for (const float c : centres) take(c);
  } else if (line.any) {
    p.lo = line.lo, p.hi = line.hi, any = true;
  }
  if (every)
    for (const SitePoint& site : x.sites)
      for (const float value : site.value) take(value);
  const std::size_t drawn = std::min(drawn_outliers, x.outliers.size());
  if (!every)
    for (std::size_t k = 0; k < drawn; ++k)
      for (int m = 0; m < x.outliers[k].value_count; ++m) take(x.outliers[k].values[m]);
  if (!(p.hi - p.lo > 0) || !finite(p.hi - p.lo)) p.lo -= 1, p.hi += 1;
  if (!finite(p.hi - p.lo)) p.lo = -1, p.hi = 1;
  p.log = p.lo > 0 && p.hi / p.lo > 20 && finite(std::log(p.hi) - std::log(p.lo));
  auto inside = [&](float value) { return finite(static_cast<double>(value)); };

  // 3. The dots and centre lines by their kind.
  std::string s1, s2, ringed1, ringed2, outer, centre, centre_limited, centre_out;
  const double half = std::min(4.0, (p.right - p.left) / p.n / 4);
  if (every) {
    for (std::size_t i = 0; i < x.sites.size(); ++i) {
      const SitePoint& site = x.sites[i];
      const double cx = p.x(rank[i]);
      for (int k = 0; k < 4; ++k) {
        if (!inside(site.value[k])) continue;
        const int sample = k / 2;
        const int mark = std::max(site.value_mark[k], site.sample_mark[sample]);
        const double dx = sample == 0 ? -half : half;
        std::string& to = mark == 2 ? outer : mark == 1 ? (sample == 0 ? ringed1 : ringed2) : sample == 0 ? s1 : s2;
        dot(to, cx + dx, p.y(static_cast<double>(site.value[k])));
      }
      if (inside(site.centre)) {
        std::string& to = site.site_mark == 2 ? centre_out : site.site_mark == 1 ? centre_limited : centre;
        to += "M" + whole(cx - 2 * half) + " " + whole(p.y(static_cast<double>(site.centre))) + "h" + whole(4 * half);
      }
    }
  } else {
    const int points = static_cast<int>(line.points.size());
    for (int k = 0; k < points; ++k) {
      const int r = line_rank(k, points, line.finite_sites);
      centre += (k == 0 ? "M" : "L") + whole(p.x(r)) + " " + whole(p.y(static_cast<double>(line.points[static_cast<std::size_t>(k)])));
    }
    for (std::size_t k = 0; k < drawn; ++k) {
      const Outlier& o = x.outliers[k];
      const double cx = p.x(line.ranks[k]);
      for (int m = 0; m < o.value_count; ++m)
        if (inside(o.values[m])) dot(outer, cx, p.y(static_cast<double>(o.values[m])));
    }
  }

  // 4. The picture: the key, the frame and its two limits, then the marks.
  out += std::string("<figure class=\"sites\"><svg viewBox=\"0 0 910 290\">") + (every ? "<use href=\"#pk\"/>" : "");
  if (every)
    out += "<path class=\"gr\" d=\"M" + px(p.left) + " " + px(p.top) + "H" + px(p.right) + "M" + px(p.left) + " " +
           px(p.bottom) + "H" + px(p.right) + "\"/>";
  out += "<g text-anchor=\"end\"><text x=\"" + px(p.left - 4) + "\" y=\"" +
         px(p.top + 4) + "\">" + significant(p.hi, 3) + "</text><text x=\"" + px(p.left - 4) + "\" y=\"" +
         px(p.bottom + 4) + "\">" + significant(p.lo, 3) + "</text>" +
         (p.log ? "<text x=\"" + px(p.left - 4) + "\" y=\"" + px((p.top + p.bottom) / 2 + 4) + "\">log</text>" : "") +
         "</g>";
  if (every) {
    auto paths = [&](const std::string& d, const char* cls, const char* width) {
      if (!d.empty()) out += "<path class=\"" + std::string(cls) + "\" stroke-width=\"" + width + "\" d=\"" + d + "\"/>";
    };
    paths(centre, "ce", "1.5");
    paths(centre_limited, "dk", "3");
    paths(centre_out, "dk", "6");
    paths(centre_out, "ov2", "3");
    paths(s1, "dot p1", "5");
    paths(s2, "dot p2", "5");
    paths(ringed1, "dot dk", "8");
    paths(ringed1, "dot p1", "4");
    paths(ringed2, "dot dk", "8");
    paths(ringed2, "dot p2", "4");
    paths(outer, "dot dk", "12");
    paths(outer, "dot ov2", "7");
  } else {
    if (!centre.empty()) out += "<path class=\"ce\" d=\"" + centre + "\"/>";
    if (!outer.empty()) out += "<path class=\"sq\" d=\"" + outer + "\"/>";
  }
  if (!every) out += "<use href=\"#lk\"/>";
  out += "</svg>";
  if (every)
    out += "<figcaption>Every site\u2019s values, the sites ordered by their robust centre (" + integer_text(p.n) +
           " sites): sample 1 left, sample 2 right. Ringed: limited by the robust analysis; large: outliers "
           "(listed below).</figcaption>";
  out += "</figure>";
}

}  // namespace velmaro
