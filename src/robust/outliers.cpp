#include "robust/outliers.h"

#include <algorithm>
#include <cmath>

#include "platform/fpenv.h"

namespace velmaro {

namespace {

unsigned char mark_of(double size) {
  if (size > outlier_size) return 2;
  if (size > limit_size) return 1;
  return 0;
}

// Counts a residual's size at its level; returns its mark.
unsigned char count(RobustDetail& out, int level, double size) {
  ++out.residuals[level];
  const unsigned char mark = mark_of(size);
  if (mark >= 1) ++out.limited[level];
  return mark;
}

}  // namespace

double size_divisor(int m, double scale) {
  if (!(scale > 0.0) || !std::isfinite(scale) || m < 2) return __builtin_nan("");
  const double fm = static_cast<double>(m);
  return std::sqrt((fm - 1.0) / fm) * scale;
}

double residual_size(double residual, int m, double scale) { return std::fabs(residual) / size_divisor(m, scale); }

void robust_detail(const Design& d, const Anova& r, const RobustResult& robust, RobustDetail& out) {
  const FlagKeeper keep;
  const int nlabs = d.nlabs(), nbatch = d.nbatch(), nreps = d.nreps();
  const bool picture = nlabs <= picture_sites && nbatch == 2 && nreps == 2;
  // 1. Everything but the uncertainty factors starts anew.
  for (int level = 0; level < 3; ++level) out.residuals[level] = out.limited[level] = out.outlier_count[level] = 0;
  out.outliers.clear();
  out.later_outliers.clear();
  out.outliers_left_out = 0;
  out.later_lines.clear();
  out.centre_line = CentreLine{};
  out.sites.clear();
  out.computed = true;
  out.site_centres.assign(r.labs + 1, r.labs + 1 + nlabs);
  if (picture) out.sites.resize(static_cast<std::size_t>(nlabs));
  // The divisor of each level's sizes, worked once: residual_size's.
  const int m[3] = {nreps, nbatch, nlabs};
  double divisor[3];
  for (int level = 0; level < 3; ++level) divisor[level] = size_divisor(m[level], static_cast<double>(robust.scale[level]));
  auto size_of = [&](int level, double residual) { return std::fabs(residual) / divisor[level]; };

  for (int i = 1; i <= nlabs; ++i) {
    SitePoint* p = picture ? &out.sites[static_cast<std::size_t>(i - 1)] : nullptr;
    // 2. Analytical: the analyses of each sample about its centre.
    for (int j = 1; j <= nbatch; ++j) {
      const double centre = static_cast<double>(r.batch(i, j));
      double largest = -1.0;
      for (int k = 1; k <= nreps; ++k) {
        const double size = size_of(0, static_cast<double>(d.x(i, j, k)) - centre);
        const unsigned char mark = count(out, 0, size);
        if (p != nullptr && j <= 2 && k <= 2) p->value_mark[(j - 1) * 2 + (k - 1)] = mark;
        if (size > largest) largest = size;
      }
      if (largest > outlier_size) {
        Outlier o;
        o.level = 0, o.site = i, o.sample = j, o.size = largest;
        o.value_count = std::min(nreps, 2);
        for (int k = 0; k < o.value_count; ++k) o.values[k] = d.x(i, j, k + 1);
        out.outliers.push_back(o);
        ++out.outlier_count[0];
      }
    }
    // 3. Sampling: the sample centres of each site about its centre.
    const double centre = static_cast<double>(r.labs[i]);
    double largest = -1.0;
    for (int j = 1; j <= nbatch; ++j) {
      const double size = size_of(1, static_cast<double>(r.batch(i, j)) - centre);
      const unsigned char mark = count(out, 1, size);
      if (p != nullptr && j <= 2) p->sample_mark[j - 1] = mark;
      if (size > largest) largest = size;
    }
    if (largest > outlier_size) {
      Outlier o;
      o.level = 1, o.site = i, o.size = largest;
      o.value_count = std::min(nbatch, 2);
      for (int j = 0; j < o.value_count; ++j) o.values[j] = r.batch(i, j + 1);
      out.outliers.push_back(o);
      ++out.outlier_count[1];
    }
    // 4. Geochemical: the site's centre about the robust mean.
    const double size = size_of(2, centre - static_cast<double>(r.am));
    const unsigned char mark = count(out, 2, size);
    if (size > outlier_size) {
      Outlier o;
      o.level = 2, o.site = i, o.size = size, o.value_count = 1;
      o.values[0] = r.labs[i];
      out.outliers.push_back(o);
      ++out.outlier_count[2];
    }
    if (p != nullptr) {
      for (int j = 1; j <= 2; ++j) {
        p->sample_centre[j - 1] = r.batch(i, j);
        for (int k = 1; k <= 2; ++k) p->value[(j - 1) * 2 + (k - 1)] = d.x(i, j, k);
      }
      p->centre = r.labs[i];
      p->site_mark = mark;
    }
  }
  // 5. Largest first; equal sizes in the order of the table (site, level,
  //    then sample: two samples of a site are often equally far out, as
  //    their residuals about the site's two analyses mirror each other). A
  //    complete order, so that every sort gives the same list.
  std::sort(out.outliers.begin(), out.outliers.end(), [](const Outlier& a, const Outlier& b) {
    if (a.size != b.size) return a.size > b.size;
    if (a.site != b.site) return a.site < b.site;
    if (a.level != b.level) return a.level < b.level;
    return a.sample < b.sample;
  });
}

void robust_ufactors(const RobustResult& of_logs, float cf, RobustDetail& out) {
  const FlagKeeper keep;
  const double k = static_cast<double>(cf);
  out.ufactor[0] = std::exp(k * static_cast<double>(of_logs.sd[sampling]));
  out.ufactor[1] = std::exp(k * static_cast<double>(of_logs.sd[analytical]));
  out.ufactor[2] = std::exp(k * static_cast<double>(of_logs.sd[measurement]));
  out.ufactor_computed = true;
}

}  // namespace velmaro

namespace velmaro {

void no_ufactors(RobustDetail& out) {
  const RobustDetail none = {};
  for (int k = 0; k < 3; ++k) out.ufactor[k] = none.ufactor[k];
  out.ufactor_computed = false;
}

}  // namespace velmaro
