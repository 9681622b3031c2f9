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

void sites_picture(std::string& out, const VariableResult& v) {
  const RobustDetail& x = v.detail;
  const std::vector<float>& centres = x.site_centres;
  if (!x.computed || centres.empty()) return;
  const bool every = !x.sites.empty();
  // 1. The sites by their centre (not a number last): the rank of each
  //    site drawn, and the centres in order.
  std::vector<float> sorted;
  sorted.reserve(centres.size());
  for (const float c : centres)
    if (!std::isnan(c)) sorted.push_back(c);
  std::sort(sorted.begin(), sorted.end());
  // A site's rank: the first place of its centre among the sorted ones
  // (sites of equal centres side by side in the order of the table).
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
  auto rank_of = [&](int site) {
    if (every) return rank[static_cast<std::size_t>(site)];
    const float c = centres[static_cast<std::size_t>(site)];
    if (std::isnan(c)) return static_cast<int>(centres.size()) - 1;
    return static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), c) - sorted.begin());
  };
  // 2. The span of the values drawn.
  Picture p;
  p.n = static_cast<int>(centres.size());
  bool any = false;
  auto take = [&](float value) {
    const double d = static_cast<double>(value);
    if (!finite(d)) return;
    if (!any) p.lo = p.hi = d, any = true;
    p.lo = std::min(p.lo, d), p.hi = std::max(p.hi, d);
  };
  for (const float c : centres) take(c);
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
      const double cx = p.x(rank_of(static_cast<int>(i)));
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
    const int points = std::min(centre_points, p.n);
    int finite_sites = 0;
    for (const float c : sorted) finite_sites += inside(c) ? 1 : 0;
    for (int k = 0; k < points && finite_sites > 0; ++k) {
      const int r = points == 1 ? 0 : static_cast<int>(std::lround(static_cast<double>(k) * (finite_sites - 1) / (points - 1)));
      centre += (k == 0 ? "M" : "L") + whole(p.x(r)) + " " + whole(p.y(static_cast<double>(sorted[static_cast<std::size_t>(r)])));
    }
    for (std::size_t k = 0; k < drawn; ++k) {
      const Outlier& o = x.outliers[k];
      const double cx = p.x(rank_of(o.site - 1));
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
