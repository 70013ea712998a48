/*
 * Splits rows into bands and runs a job on them in parallel, blocking the caller until the last
 * band is done. Run publishes a job under lock_ and raises generation_; each Loop wakes, takes
 * strip numbers from next_ and counts pending_ down, and the last one finished wakes Run.
 */
#include "components/StripWorkers.h"

#include <algorithm>
#include <atomic>

namespace chromlet {

namespace {

constexpr int kWorkerCount = 8;
std::atomic<int> scopeThreads{kWorkerCount};

}  // namespace

TStripWorkers::TStripWorkers(int count) {
  for (int k = 0; k < std::max(1, count); ++k) threads_.emplace_back([this] { Loop(); });
}

TStripWorkers::~TStripWorkers() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Set under lock_, so a worker between testing its condition and falling asleep cannot miss
    // the wake-up.
    quit_ = true;
    ++generation_;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void TStripWorkers::Run(int strips, const std::function<void(int)>& job) {
  if (strips <= 0) return;
  std::lock_guard<std::mutex> one(runLock_);
  std::unique_lock<std::mutex> hold(lock_);
  // Only a pointer is kept; it stays valid because Run does not return before pending_ reaches 0.
  job_ = &job;
  strips_ = strips;
  next_ = 0;
  pending_ = strips;
  ++generation_;
  wake_.notify_all();
  done_.wait(hold, [this] { return pending_ == 0; });
  job_ = nullptr;
}

void TStripWorkers::Loop() {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    // A worker that wakes after the others took every strip goes back to sleep here and so does
    // not touch a cleared job_.
    wake_.wait(hold, [&] { return quit_ || (generation_ != seen && next_ < strips_); });
    if (quit_) return;
    seen = generation_;
    // Take strips until none is left; another worker may take some of them meanwhile.
    while (next_ < strips_) {
      const int strip = next_++;
      const std::function<void(int)>& job = *job_;
      hold.unlock();
      job(strip);
      hold.lock();
      if (--pending_ == 0) done_.notify_all();
    }
  }
}

TStripWorkers& ScopeWorkers() {
  static TStripWorkers workers(kWorkerCount);
  return workers;
}

int ScopeThreads() { return scopeThreads.load(); }

void SetScopeThreads(int threads) { scopeThreads.store(std::clamp(threads, 1, kWorkerCount)); }

int RowStripCount(int32_t rows, int32_t minRows) {
  if (rows <= 0) return 0;
  const int32_t byRows = rows / std::max<int32_t>(1, minRows);
  return int(std::clamp<int32_t>(byRows, 1, ScopeThreads()));
}

int32_t StripFirstRow(int32_t rows, int bands, int k) {
  // Ten rows in three bands start at 0, 3 and 6 and end at 10, so no row is lost or shared.
  return int32_t(int64_t(rows) * k / std::max(1, bands));
}

void RunRowStrips(int bands, int32_t rows, const std::function<void(int, int32_t, int32_t)>& job) {
  if (bands <= 0 || rows <= 0) return;
  if (bands == 1) {
    job(0, 0, rows);
    return;
  }
  ScopeWorkers().Run(bands, [&](int k) {
    const int32_t first = StripFirstRow(rows, bands, k);
    job(k, first, StripFirstRow(rows, bands, k + 1) - first);
  });
}

}  // namespace chromlet
