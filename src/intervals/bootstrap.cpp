#include "intervals/bootstrap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "platform/fpenv.h"
#include "platform/threads.h"
#include "platform/worker.h"
#include "robust/general.h"
#include "robust/general_record.h"
#include "robust/rivada.h"

namespace velmaro {

std::uint64_t mix64(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

std::uint64_t SplitMix64::next() {
  state += 0x9e3779b97f4a7c15u;
  return mix64(state);
}

SplitMix64 replicate_stream(std::uint64_t seed, std::uint64_t r) { return SplitMix64{mix64(mix64(seed) + r)}; }

std::uint64_t draw_below(SplitMix64& g, std::uint64_t n) {
  // 2^64 mod n, computed in 64 bits as (2^64 - n) mod n.
  const std::uint64_t threshold = (0 - n) % n;
  for (;;) {
    const std::uint64_t x = g.next();
    if (x >= threshold) return x % n;
  }
}

RobustFigures replicate_figures(const Anova& r, const RobustWork& w, float cf) {
  RobustResult figures;
  robust_figures(r, w, cf, figures);
  RobustFigures f;
  f.smo = figures.sd[measurement];
  f.urel = figures.urel[2];
  f.share_l = figures.share[geochemical];
  f.share_b = figures.share[sampling];
  f.share_e = figures.share[analytical];
  return f;
}

Interval percentile_interval(std::vector<double> values, double P) {
  Interval out;
  // 1. Only the values that are numbers count.
  values.erase(std::remove_if(values.begin(), values.end(), [](double x) { return std::isnan(x); }),
               values.end());
  if (values.empty() || !(P > 0.0 && P < 100.0)) return out;
  std::sort(values.begin(), values.end());
  // 2. Type 7: h = (m - 1) p, between the order statistics floor(h) and the
  //    next one.
  const double alpha = 1.0 - P / 100.0;
  const auto quantile = [&values](double p) {
    const double h = static_cast<double>(values.size() - 1) * p;
    const std::size_t j = static_cast<std::size_t>(std::floor(h));
    if (j + 1 >= values.size()) return values.back();
    const double lo = values[j];
    const double hi = values[j + 1];
    const double fraction = h - static_cast<double>(j);
    // (An order statistic hit exactly, or two equal ones, give that value:
    // no 0 times infinity.)
    if (fraction == 0.0 || lo == hi) return lo;
    return lo + fraction * (hi - lo);
  };
  out.lo = quantile(alpha / 2.0);
  out.hi = quantile(1.0 - alpha / 2.0);
  return out;
}

namespace {

// The five figures of a replicate, in the order they are kept.
constexpr int figures = 5;

// More workers than this would only take memory.
constexpr int max_workers = 64;

// One worker's storage: the resampled design and both analyses' arrays,
// some megabytes, allocated once a worker.
struct Replica {
  Design d;
  Anova r;
  RobustWork w;
  GeneralTable g;  // the general designs' replicate
};

// What the workers share: the next replicate to take, the count of those
// done (for the progress calls), and where each replicate's figures go, by
// replicate index.
struct Shared {
  const Design* source = nullptr;
  const GeneralTable* general = nullptr;  // instead of source: the general designs
  double analytical_sd = __builtin_nan("");
  int replicates = 0;
  std::uint64_t seed = 0;
  float cf = 2.0f;
  PartClaims next;  // the replicates, 0 .. replicates - 1
  std::atomic<bool> stop{false};
  std::atomic<int> done{0};
  int reported = -1;          // the count the calling thread told last
  std::vector<float> values;  // figures a replicate, replicate by replicate
};

// Draws replicate b's sites into rd: n draws from the replicate's own
// stream, each copying a whole site, values and logarithms.
void resample(const Design& d, std::uint64_t seed, int b, Design& rd) {
  const int n = d.nlabs();
  const int per = d.nbatch() * d.nreps();
  rd.set_shape(n, d.nbatch(), d.nreps());
  SplitMix64 g = replicate_stream(seed, static_cast<std::uint64_t>(b));
  for (int i = 1; i <= n; ++i) {
    const int s = 1 + static_cast<int>(draw_below(g, static_cast<std::uint64_t>(n)));
    std::copy(d.site(s), d.site(s) + per, rd.site(i));
    std::copy(d.site_ln(s), d.site_ln(s) + per, rd.site_ln(i));
  }
}

// The same for the general designs: each drawn site keeps its values.
void resample_general(const GeneralTable& t, std::uint64_t seed, int b, GeneralTable& out) {
  const std::size_t n = t.size();
  out.resize(n);
  SplitMix64 g = replicate_stream(seed, static_cast<std::uint64_t>(b));
  for (std::size_t i = 0; i < n; ++i) out[i] = t[static_cast<std::size_t>(draw_below(g, n))];
}

// A general replicate's figures, as its record takes them.
RobustFigures general_figures(const GeneralFigures& g, float cf) {
  const double none[3] = {__builtin_nan(""), __builtin_nan(""), __builtin_nan("")};
  RobustResult r;
  robust_record(g, none, cf, r);
  return {r.sd[measurement], r.urel[2], r.share[geochemical], r.share[sampling], r.share[analytical]};
}

// A worker: takes replicates until none is left. `progress`, if given, is
// told of the count done after each replicate this thread makes (the
// calling thread's share).
void run_worker(Shared& sh, Replica& x, const BootstrapProgress* progress = nullptr) {
  for (;;) {
    if (sh.stop.load()) return;
    int b;
    if (!sh.next.claim(b)) return;
    RobustFigures f;
    if (sh.general != nullptr) {
      resample_general(*sh.general, sh.seed, b, x.g);
      f = general_figures(robust_general(x.g, sh.analytical_sd), sh.cf);
    } else {
      resample(*sh.source, sh.seed, b, x.d);
      anova(x.d, x.r);
      rivada(x.d, x.r, x.w);
      f = replicate_figures(x.r, x.w, sh.cf);
    }
    float* out = &sh.values[static_cast<std::size_t>(b) * figures];
    out[0] = f.smo;
    out[1] = f.urel;
    out[2] = f.share_l;
    out[3] = f.share_b;
    out[4] = f.share_e;
    const int done = ++sh.done;
    if (progress != nullptr && *progress) {
      sh.reported = done;
      (*progress)(done, sh.replicates);
    }
  }
}

// The interval of figure f over all replicates.
Interval figure_interval(const Shared& sh, int f, double P) {
  std::vector<double> v;
  v.reserve(static_cast<std::size_t>(sh.replicates));
  for (int b = 0; b < sh.replicates; ++b)
    v.push_back(static_cast<double>(sh.values[static_cast<std::size_t>(b) * figures + static_cast<std::size_t>(f)]));
  return percentile_interval(std::move(v), P);
}

void run_bootstrap(BootstrapIntervals& out, const Design* d, const GeneralTable* general, double analytical_sd,
                   int replicates, std::uint64_t seed, float cf, double P, WorkerPool& pool,
                   const BootstrapProgress& progress) {
  const std::size_t sites = general != nullptr ? general->size() : static_cast<std::size_t>(d->nlabs());
  if (replicates < 1 || sites < 1) return;

  // 1. The workers' storage, allocated here so that a failed allocation is
  //    the caller's exception, before any task runs. Not cleared: the
  //    resampling writes every value that the analyses read, and the
  //    analyses write their arrays before they read them.
  const int workers = std::max(1, std::min({pool.threads() + 1, replicates, max_workers}));
  Shared sh;
  sh.source = d;
  sh.general = general;
  sh.analytical_sd = analytical_sd;
  sh.replicates = replicates;
  sh.next.reset(replicates);
  sh.seed = seed;
  sh.cf = cf;
  sh.values.assign(static_cast<std::size_t>(replicates) * figures, 0.0f);
  std::vector<std::unique_ptr<Replica>> replicas;
  for (int t = 0; t < workers; ++t) replicas.push_back(std::unique_ptr<Replica>(new Replica));

  // 2. The pool's workers take replicates beside this thread, which tells
  //    the progress as it makes its own; a task the pool has no thread for
  //    runs here. An exception of the progress stops the others' claims,
  //    and the group waits for them before it passes on.
  {
    TaskGroup tasks(pool);
    for (int t = 1; t < workers; ++t) {
      Replica& x = *replicas[static_cast<std::size_t>(t)];
      tasks.start([&sh, &x] { run_worker(sh, x); });
    }
    try {
      run_worker(sh, *replicas[0], &progress);
    } catch (...) {
      sh.stop.store(true);
      throw;
    }
    tasks.wait();
  }
  // 3. The last count, where another worker made the last replicate.
  if (progress && sh.reported != replicates) progress(replicates, replicates);

  // 4. The percentile intervals, figure by figure.
  out.sd_measurement = figure_interval(sh, 0, P);
  out.urel_measurement = figure_interval(sh, 1, P);
  out.share_geochemical = figure_interval(sh, 2, P);
  out.share_sampling = figure_interval(sh, 3, P);
  out.share_analytical = figure_interval(sh, 4, P);
}

}  // namespace

BootstrapIntervals bootstrap_robust(const Design& d, int replicates, unsigned long long seed, float cf,
                                    double P, WorkerPool& pool, const BootstrapProgress& progress) {
  const FlagKeeper keep;
  BootstrapIntervals out;
  out.replicates = replicates < 0 ? 0 : replicates;
  out.seed = seed;
  run_bootstrap(out, &d, nullptr, __builtin_nan(""), replicates, seed, cf, P, pool, progress);
  return out;
}

BootstrapIntervals bootstrap_general(const GeneralTable& t, double analytical_sd, int replicates,
                                     unsigned long long seed, float cf, double P, WorkerPool& pool,
                                     const BootstrapProgress& progress) {
  const FlagKeeper keep;
  BootstrapIntervals out;
  out.replicates = replicates < 0 ? 0 : replicates;
  out.seed = seed;
  run_bootstrap(out, nullptr, &t, analytical_sd, replicates, seed, cf, P, pool, progress);
  return out;
}

}  // namespace velmaro
