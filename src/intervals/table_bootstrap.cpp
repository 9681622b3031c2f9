#include "intervals/table_bootstrap.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "classical/anova.h"
#include "intervals/bootstrap.h"
#include "intervals/table_replicates.h"
#include "platform/fpenv.h"
#include "robust/lanes.h"
#include "robust/median.h"
#include "robust/rivada.h"

namespace velmaro {

namespace {

constexpr int max_workers = 64;

// The oldest variable in hand with a replicate not yet taken, or none.
BootstrapSlot* claimable(const std::vector<std::unique_ptr<BootstrapSlot>>& slots, int replicates) {
  BootstrapSlot* oldest = nullptr;
  for (const std::unique_ptr<BootstrapSlot>& s : slots)
    if (s->used && s->next < replicates && (oldest == nullptr || s->added < oldest->added))
      oldest = s.get();
  return oldest;
}

BootstrapSlot* oldest_in_hand(const std::vector<std::unique_ptr<BootstrapSlot>>& slots) {
  BootstrapSlot* oldest = nullptr;
  for (const std::unique_ptr<BootstrapSlot>& s : slots)
    if (s->used && (oldest == nullptr || s->added < oldest->added)) oldest = s.get();
  return oldest;
}

int in_hand(const std::vector<std::unique_ptr<BootstrapSlot>>& slots) {
  int n = 0;
  for (const std::unique_ptr<BootstrapSlot>& s : slots) n += s->used ? 1 : 0;
  return n;
}

Interval figure_interval(const BootstrapSlot& s, int replicates, int f, double P) {
  std::vector<double> v;
  v.reserve(static_cast<std::size_t>(replicates));
  for (int b = 0; b < replicates; ++b)
    v.push_back(static_cast<double>(
        s.values[static_cast<std::size_t>(b) * kept_figures + static_cast<std::size_t>(f)]));
  return percentile_interval(std::move(v), P);
}

}  // namespace

std::size_t TableBootstrap::store_bytes(int nlabs, int nbatch, int nreps, bool counted) {
  // The spans of the arrays that a batch writes, each from its first entry
  // to its last and a page more for the ends; the design's values and the
  // analyses' sample means lie one after another (site after site, no
  // spare slots), the site means are indexed from 1.
  const std::size_t n = static_cast<std::size_t>(std::max(0, nlabs));
  const std::size_t samples = n * static_cast<std::size_t>(std::max(0, nbatch));
  const std::size_t values = samples * static_cast<std::size_t>(std::max(0, nreps));
  const std::size_t page = 4096;
  const std::size_t anova_site = sizeof(float) * static_cast<std::size_t>(std::max(0, nbatch));
  const std::size_t lanes = sizeof(float) * lane_count;
  std::size_t bytes = 2 * n * sizeof(int) + 2 * page;                  // drawn, order
  bytes += (counted ? 1 : 2) * (values * sizeof(float) + page);        // the values, their logs
  bytes += lane_count * ((counted ? 1 : 2) * (n * anova_site + page)   // batch, batchln
                         + 2 * (n * sizeof(float) + page));            // labs, labsln
  if (!counted)                                                        // the start's median
    bytes += lane_count * (values * (2 * sizeof(float) + sizeof(std::uint64_t)) + 3 * page);
  bytes += (values + samples + n) * lanes + 3 * page;                  // the lanes' data
  bytes += (remembered_states + 1) * (samples * lanes + page);         // their states
  return bytes;
}

int TableBootstrap::store_limit(int nlabs, int nbatch, int nreps, bool counted, std::size_t budget) {
  const std::size_t each = store_bytes(nlabs, nbatch, nreps, counted);
  return static_cast<int>(std::min<std::size_t>(std::max<std::size_t>(budget / each, 1), max_workers));
}

TableBootstrap::TableBootstrap(int replicates, std::uint64_t seed, float cf, double P, WorkerPool& pool,
                               TableProgress progress, std::size_t store_budget)
    : replicates_(std::max(0, replicates)),
      seed_(seed),
      cf_(cf),
      P_(P),
      progress_(std::move(progress)),
      store_budget_(store_budget),
      batches_(pool) {
  threads_ = std::min(pool.threads(), max_workers - 1);
  store_limit_ = threads_ + 1;
  workers_ = threads_;
  whole_.reset(new Anova);
  for (int k = 0; k < variables_in_hand; ++k) slots_.push_back(std::make_unique<BootstrapSlot>());
}

TableBootstrap::~TableBootstrap() {
  {
    const LockGuard hold(lock_);
    stop_ = true;
  }
  batches_.wait();
}

bool TableBootstrap::work_one(UniqueLock& hold) {
  BootstrapSlot* s = claimable(slots_, replicates_);
  if (s == nullptr) return false;
  // A free store, the one this thread used last if it is free: none while
  // store_limit_ are in hand (the tasks of before a smaller limit).
  if (free_.empty()) return false;
  const int me = worker_index();
  std::size_t pick = free_.size() - 1;
  for (std::size_t k = 0; k < free_.size(); ++k)
    if (free_[k]->owner == me) pick = k;
  BootstrapStore* x = free_[pick];
  free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(pick));
  x->owner = me;
  const int b0 = s->next;
  const int count = std::min(lane_count, replicates_ - b0);
  s->next += count;
  hold.unlock();
  analyse_batch(*s, seed_, cf_, b0, count, *x);
  hold.lock();
  give_back(x);
  s->done += count;
  changed_.notify_all();
  return true;
}

void TableBootstrap::give_back(BootstrapStore* x) {
  // Beyond the limit a store goes (a smaller limit came with a larger
  // variable): at most store_limit_ are ever touched at its size.
  if (stores_.size() > static_cast<std::size_t>(store_limit_)) {
    for (std::size_t k = 0; k < stores_.size(); ++k)
      if (stores_[k].get() == x) {
        stores_.erase(stores_.begin() + static_cast<std::ptrdiff_t>(k));
        return;
      }
  }
  free_.push_back(x);
}

void TableBootstrap::limit_stores(const Design& d, bool counted) {
  // On the calling thread, before the variable is in hand.
  const int limit =
      std::min(store_limit(d.nlabs(), d.nbatch(), d.nreps(), counted, store_budget_), threads_ + 1);
  std::vector<std::unique_ptr<BootstrapStore>> more;
  {
    const LockGuard hold(lock_);
    if (limit < store_limit_) {
      store_limit_ = limit;
      // The free ones beyond the limit go now, those in hand when they
      // come back.
      while (stores_.size() > static_cast<std::size_t>(store_limit_) && !free_.empty()) {
        BootstrapStore* x = free_.back();
        free_.pop_back();
        for (std::size_t k = 0; k < stores_.size(); ++k)
          if (stores_[k].get() == x) {
            stores_.erase(stores_.begin() + static_cast<std::ptrdiff_t>(k));
            break;
          }
      }
    }
    workers_ = store_limit_ - 1;
    const std::size_t have = stores_.size();
    for (std::size_t k = have; k < static_cast<std::size_t>(store_limit_); ++k)
      more.push_back(nullptr);
  }
  // Allocated here, with the lock let go: a failed allocation is the
  // caller's, and only this thread adds stores.
  for (std::unique_ptr<BootstrapStore>& x : more) x.reset(new BootstrapStore);
  const LockGuard hold(lock_);
  for (std::unique_ptr<BootstrapStore>& x : more) {
    free_.push_back(x.get());
    stores_.push_back(std::move(x));
  }
}

void TableBootstrap::batch_task() {
  UniqueLock hold(lock_);
  // A run that ends waits for the pool's tasks: the replicates left are not
  // made then.
  if (batches_.pool().winding_up()) stop_ = true;
  if (!stop_ && work_one(hold) && !stop_ && claimable(slots_, replicates_) != nullptr) {
    hold.unlock();
    batches_.start([this] { batch_task(); });
    return;
  }
  --tasks_;
}

void TableBootstrap::start_tasks() {
  int more;
  {
    const LockGuard hold(lock_);
    more = std::max(0, workers_ - tasks_);
    tasks_ += more;
  }
  for (int t = 0; t < more; ++t) batches_.start([this] { batch_task(); });
}

void TableBootstrap::retire(BootstrapSlot& s) {
  // Called with the lock not held: every replicate of s is done, and no
  // worker touches s until it is used again.
  BootstrapIntervals& out = results_[static_cast<std::size_t>(s.index)];
  out.sd_measurement = figure_interval(s, replicates_, 0, P_);
  out.urel_measurement = figure_interval(s, replicates_, 1, P_);
  out.share_geochemical = figure_interval(s, replicates_, 2, P_);
  out.share_sampling = figure_interval(s, replicates_, 3, P_);
  out.share_analytical = figure_interval(s, replicates_, 4, P_);
}

void TableBootstrap::wait_for(int most) {
  UniqueLock hold(lock_);
  int reported_index = -1, reported_done = -1;
  for (;;) {
    // The oldest variable leaves the hand once its replicates are all done,
    // so that the variables end in the order they came; then the state is
    // looked at again, as it may have changed while the lock was let go.
    BootstrapSlot* oldest = oldest_in_hand(slots_);
    if (oldest != nullptr && oldest->done == replicates_) {
      hold.unlock();
      retire(*oldest);
      if (progress_) progress_(oldest->index, replicates_, replicates_);
      hold.lock();
      oldest->used = false;
      continue;
    }
    if (in_hand(slots_) <= most) return;
    if (workers_ == 0) {
      // No worker: this thread takes the replicates itself, and tells the
      // progress after each batch (nobody else is there to tell it). Tasks
      // of before a smaller limit may still hold the last batches, or the
      // stores: then it waits for them.
      bool took = false;
      while (work_one(hold)) {
        took = true;
        if (progress_ && oldest->done < replicates_) {
          const int index = oldest->index, done = oldest->done;
          hold.unlock();
          progress_(index, done, replicates_);
          hold.lock();
        }
      }
      if (!took) changed_.wait(hold);
      continue;
    }
    if (progress_ && (oldest->index != reported_index || oldest->done != reported_done)) {
      reported_index = oldest->index;
      reported_done = oldest->done;
      hold.unlock();
      progress_(reported_index, reported_done, replicates_);
      hold.lock();
      continue;
    }
    // This thread takes a batch itself while one is left, then waits for
    // the workers' last ones.
    if (work_one(hold)) continue;
    changed_.wait(hold);
  }
}

void TableBootstrap::add(int index, const Design& d) {
  const FlagKeeper keep;
  const std::size_t at_index = static_cast<std::size_t>(index);
  if (at_index >= results_.size()) results_.resize(at_index + 1);
  BootstrapIntervals& out = results_[at_index];
  out = BootstrapIntervals{};
  out.replicates = replicates_;
  out.seed = seed_;
  if (replicates_ < 1 || d.nlabs() < 1) return;

  wait_for(variables_in_hand - 1);
  BootstrapSlot* s = nullptr;
  for (const std::unique_ptr<BootstrapSlot>& slot : slots_)
    if (!slot->used) s = slot.get();
  // Filled before it is in hand: no worker looks at a slot not in use.
  const std::size_t values =
      static_cast<std::size_t>(d.nlabs()) * static_cast<std::size_t>(d.nbatch() * d.nreps());
  s->data.resize(values);
  s->logs.resize(values);
  s->values.assign(static_cast<std::size_t>(replicates_) * kept_figures, 0.0f);
  std::size_t at = 0;
  for (int i = 1; i <= d.nlabs(); ++i)
    for (int j = 1; j <= d.nbatch(); ++j)
      for (int k = 1; k <= d.nreps(); ++k, ++at) {
        s->data[at] = d.x(i, j, k);
        s->logs[at] = d.ln(i, j, k);
      }
  // The start residuals of the whole table, from its own sample means
  // (each site's come from its values alone, so a drawn site's are these).
  anova(d, *whole_);
  s->counted_start = values <= static_cast<std::size_t>(median_capacity);
  s->residuals.clear();
  s->residual_site.clear();
  for (int i = 1; i <= d.nlabs() && s->counted_start; ++i)
    for (int j = 1; j <= d.nbatch(); ++j)
      for (int k = 1; k <= d.nreps(); ++k) {
        const float e = std::fabs(d.x(i, j, k) - whole_->batch(i, j));
        if (std::isnan(e)) s->counted_start = false;
        s->residuals.push_back(e);
      }
  if (s->counted_start) {
    std::vector<int> order(s->residuals.size());
    std::iota(order.begin(), order.end(), 0);
    const std::vector<float>& unsorted = s->residuals;
    std::sort(order.begin(), order.end(), [&unsorted](int a, int b) {
      return unsorted[static_cast<std::size_t>(a)] < unsorted[static_cast<std::size_t>(b)];
    });
    std::vector<float> sorted(order.size());
    s->residual_site.resize(order.size());
    const int per = d.nbatch() * d.nreps();
    for (std::size_t e = 0; e < order.size(); ++e) {
      sorted[e] = s->residuals[static_cast<std::size_t>(order[e])];
      s->residual_site[e] = order[e] / per;
    }
    s->residuals.swap(sorted);
    // The classical analysis's pieces of each site, as anova makes them.
    s->site_batch.clear();
    s->site_mean.clear();
    s->sample_squares.clear();
    s->analysis_squares.clear();
    for (int i = 1; i <= d.nlabs(); ++i) {
      s->site_mean.push_back(whole_->labs[i]);
      for (int j = 1; j <= d.nbatch(); ++j) {
        s->site_batch.push_back(whole_->batch(i, j));
        s->sample_squares.push_back(square_of_difference(whole_->batch(i, j), whole_->labs[i]));
        for (int k = 1; k <= d.nreps(); ++k)
          s->analysis_squares.push_back(square_of_difference(d.x(i, j, k), whole_->batch(i, j)));
      }
    }
  }
  limit_stores(d, s->counted_start);
  s->index = index;
  s->nlabs = d.nlabs();
  s->nbatch = d.nbatch();
  s->nreps = d.nreps();
  s->next = 0;
  s->done = 0;
  {
    const LockGuard hold(lock_);
    s->added = ++adds_;
    s->used = true;
  }
  if (workers_ == 0) wait_for(0);
  else start_tasks();
}

void TableBootstrap::finish() {
  const FlagKeeper keep;
  wait_for(0);
}

int TableBootstrap::stores() const {
  const LockGuard hold(lock_);
  return static_cast<int>(stores_.size());
}

const BootstrapIntervals& TableBootstrap::intervals(int index) const {
  return results_[static_cast<std::size_t>(index)];
}

}  // namespace velmaro
