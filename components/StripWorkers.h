// Long-lived worker threads that run one job over bands of rows (strips) and return when every
// strip is done, as the renderer runs its strips. The scopes and the image view's fitted draw
// use them only where the strips' results join into exactly the bytes one thread gives. No
// toolkit here.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace chromlet {

class TStripWorkers {
 public:
  explicit TStripWorkers(int count);
  ~TStripWorkers();
  TStripWorkers(const TStripWorkers&) = delete;
  TStripWorkers& operator=(const TStripWorkers&) = delete;

  int Count() const { return int(threads_.size()); }
  // job(strip) for strip 0 … strips − 1, spread over the workers; returns when all have run.
  // One job at a time: a second caller waits for the first. A job must not call Run.
  void Run(int strips, const std::function<void(int strip)>& job);

 private:
  void Loop();
  std::vector<std::thread> threads_;
  std::mutex runLock_;  // one job at a time
  std::mutex lock_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* job_ = nullptr;
  uint64_t generation_ = 0;
  int strips_ = 0, next_ = 0, pending_ = 0;
  bool quit_ = false;
};

// The process-wide workers of the scopes and the view (8, as the renderer has), made on first
// use. ScopeThreads is how many strips a job is cut into (1 runs on the caller), 8 unless set.
TStripWorkers& ScopeWorkers();
int ScopeThreads();
void SetScopeThreads(int threads);  // limited to 1 … 8

// How many bands of at least minRows rows (at most ScopeThreads()) rows 0 … rows − 1 make.
int RowStripCount(int32_t rows, int32_t minRows);
// Band k of bands starts at StripFirstRow(rows, bands, k) and ends before band k + 1's start.
int32_t StripFirstRow(int32_t rows, int bands, int k);
// job(k, first, count) for every band, on the workers when there is more than one.
void RunRowStrips(int bands, int32_t rows, const std::function<void(int k, int32_t first, int32_t count)>& job);

}  // namespace chromlet
