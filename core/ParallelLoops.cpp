#include "core/ParallelLoops.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace chromlet {

namespace {

constexpr int32_t kMaxThreads = 64;
constexpr int32_t kDefaultMaxThreads = 8;
// Blocks per thread: enough for threads that start late or run slow nodes to even out.
constexpr int64_t kBlocksPerThread = 4;
// Fewer indices than this are not worth waking the workers for (a 12-level LUT has 1,728).
constexpr int64_t kMinParallelCount = 2048;

int32_t DefaultThreads() {
  return static_cast<int32_t>(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1u, kDefaultMaxThreads));
}

std::atomic<int32_t> gThreads{DefaultThreads()};

// Set while a thread runs blocks: a loop started inside one runs on its caller.
thread_local bool tInsideBlock = false;

struct TJob {
  parallel_detail::TBlockBody Body;
  void* Context;
  int64_t Count;
  int64_t BlockLength;
  int64_t Blocks;
  int32_t Helpers;  // workers that take part
  std::atomic<int64_t> Next{0};
  std::mutex ErrorLock;
  std::exception_ptr Error;
  int64_t ErrorBlock = 0;

  void Work() {
    const bool outer = tInsideBlock;
    tInsideBlock = true;
    for (;;) {
      const int64_t b = Next.fetch_add(1, std::memory_order_relaxed);
      if (b >= Blocks) break;
      const int64_t begin = b * BlockLength;
      const int64_t end = std::min(Count, begin + BlockLength);
      try {
        Body(Context, begin, end);
      } catch (...) {
        std::lock_guard<std::mutex> lock(ErrorLock);
        if (!Error || b < ErrorBlock) {
          Error = std::current_exception();
          ErrorBlock = b;
        }
      }
    }
    tInsideBlock = outer;
  }
};

// Short gaps come between the loops of one calculation: a thread that found no work spins this
// long before it sleeps, so the next loop finds it awake.
constexpr auto kSpin = std::chrono::microseconds(100);

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Spins until done() or kSpin has passed; true when done. The clock is read every 64 pauses.
template <typename Done>
bool SpinUntil(Done done) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (int k = 1;; ++k) {
    if (done()) return true;
    Pause();
    if (k % 64 == 0 && std::chrono::steady_clock::now() >= until) return done();
  }
}

// The workers wait for a job, take blocks until none is left and wait again. The pool is made
// on first use and never destroyed: a loop run from a static destructor still finds it, and at
// exit its threads are asleep on its condition.
class TPool {
 public:
  static TPool& Instance() {
    static TPool* const pool = new TPool;
    return *pool;
  }

  void Run(int64_t count, int64_t blockLength, int64_t blocks, int32_t threads, parallel_detail::TBlockBody body,
           void* context) {
    std::unique_lock<std::mutex> busy(busy_, std::try_to_lock);
    if (!busy.owns_lock()) return body(context, 0, count);
    TJob job;
    job.Body = body;
    job.Context = context;
    job.Count = count;
    job.BlockLength = blockLength;
    job.Blocks = blocks;
    job.Helpers = static_cast<int32_t>(std::min<int64_t>(threads - 1, blocks - 1));
    try {
      while (static_cast<int32_t>(workers_.size()) < job.Helpers) {
        const int32_t index = static_cast<int32_t>(workers_.size());
        workers_.emplace_back([this, index] { Worker(index); });
      }
    } catch (...) {
      // No thread to be had: the workers that exist share the loop.
      job.Helpers = static_cast<int32_t>(workers_.size());
    }
    {
      std::lock_guard<std::mutex> lock(lock_);
      job_ = &job;
      generation_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
    job.Work();
    {
      std::lock_guard<std::mutex> lock(lock_);
      job_ = nullptr;  // a worker that comes only now finds nothing to join
    }
    if (!SpinUntil([this] { return inJob_.load(std::memory_order_acquire) == 0; })) {
      std::unique_lock<std::mutex> lock(lock_);
      done_.wait(lock, [this] { return inJob_.load(std::memory_order_acquire) == 0; });
    }
    if (job.Error) std::rethrow_exception(job.Error);
  }

 private:
  void Worker(int32_t index) {
    uint64_t seen = 0;
    for (;;) {
      SpinUntil([&] { return generation_.load(std::memory_order_acquire) != seen; });
      TJob* job = nullptr;
      {
        std::unique_lock<std::mutex> lock(lock_);
        wake_.wait(lock, [&] { return generation_.load(std::memory_order_relaxed) != seen; });
        seen = generation_.load(std::memory_order_relaxed);
        if (job_ == nullptr || index >= job_->Helpers) continue;
        job = job_;
        inJob_.fetch_add(1, std::memory_order_relaxed);
      }
      job->Work();
      if (inJob_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::lock_guard<std::mutex> lock(lock_);
        done_.notify_all();
      }
    }
  }

  std::mutex busy_;  // one loop at a time on the workers
  std::mutex lock_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> workers_;
  TJob* job_ = nullptr;  // under lock_
  std::atomic<uint64_t> generation_{0};
  std::atomic<int32_t> inJob_{0};
};

}  // namespace

void SetParallelLoopThreads(int32_t count) { gThreads = std::clamp(count, 1, kMaxThreads); }

int32_t ParallelLoopThreads() { return gThreads; }

namespace parallel_detail {

void RunBlocks(int64_t count, int64_t grain, TBlockBody body, void* context) {
  if (count <= 0) return;
  grain = std::clamp<int64_t>(grain, 1, count);
  const int32_t threads = gThreads;
  const int64_t grains = (count + grain - 1) / grain;
  if (threads <= 1 || tInsideBlock || grains < 2 || count < kMinParallelCount) return body(context, 0, count);
  const int64_t wanted = std::min<int64_t>(grains, int64_t(threads) * kBlocksPerThread);
  const int64_t blockLength = (grains + wanted - 1) / wanted * grain;
  const int64_t blocks = (count + blockLength - 1) / blockLength;
  TPool::Instance().Run(count, blockLength, blocks, threads, body, context);
}

}  // namespace parallel_detail

}  // namespace chromlet
