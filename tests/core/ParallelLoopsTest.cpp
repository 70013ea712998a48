/*
 * Checks ParallelFor and ParallelForEach: how a range is cut into blocks, which threads run them,
 * what happens when a block throws, and that nested loops and loops from two threads at once
 * finish. The thread count outlives a test, so each one holds a guard that puts it back. Loop
 * bodies may run at the same time and therefore collect results through atomics or under a mutex.
 */
#include "core/ParallelLoops.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace chromlet {
namespace {

// The count is read when the guard is built, so the guard must stand before a test's first
// SetParallelLoopThreads.
struct ThreadsGuard {
  int32_t saved = ParallelLoopThreads();
  ~ThreadsGuard() { SetParallelLoopThreads(saved); }
};

TEST(ParallelLoops, EveryIndexOnceInBlocksOfWholeGrains) {
  ThreadsGuard guard;
  for (const int32_t threads : {1, 3, 8}) {
    SetParallelLoopThreads(threads);
    for (const int64_t count : {int64_t{0}, int64_t{1}, int64_t{2047}, int64_t{2048}, int64_t{35937}, int64_t{100003}})
      for (const int64_t grain : {int64_t{1}, int64_t{33}, count}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads, " << count << " by " << grain);
        std::vector<std::atomic<int>> hits(static_cast<size_t>(count));
        std::atomic<bool> aligned{true};
        // For count 0 the third grain is 0 as well, so the body must not run at all: begin % grain
        // would divide by zero.
        ParallelFor(count, grain, [&](int64_t begin, int64_t end) {
          // Only the block that ends at count may stop inside a grain: 2048 by 33 is 62 whole
          // grains and 2 indexes left over.
          if (begin % grain != 0 || (end != count && end % grain != 0) || begin >= end) aligned = false;
          for (int64_t i = begin; i < end; ++i) ++hits[static_cast<size_t>(i)];
        });
        EXPECT_TRUE(aligned);
        int64_t wrong = 0;
        for (const auto& h : hits) wrong += h != 1;
        EXPECT_EQ(wrong, 0);
      }
  }
}

TEST(ParallelLoops, ThreadCountIsLimited) {
  ThreadsGuard guard;
  SetParallelLoopThreads(0);
  EXPECT_EQ(ParallelLoopThreads(), 1);
  SetParallelLoopThreads(1000);
  EXPECT_EQ(ParallelLoopThreads(), 64);
}

// With one thread a loop is the plain loop on its caller; with several it reaches other threads.
TEST(ParallelLoops, OneThreadRunsOnTheCallerAndMoreShareTheWork) {
  ThreadsGuard guard;
  auto threadsUsed = [](int32_t threads) {
    SetParallelLoopThreads(threads);
    std::mutex lock;
    std::set<std::thread::id> ids;
    int blocks = 0;
    ParallelFor(64 * 1024, 1024, [&](int64_t, int64_t) {
      // The pause gives other threads time to take a block before the caller has run them all.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::lock_guard<std::mutex> hold(lock);
      ids.insert(std::this_thread::get_id());
      ++blocks;
    });
    return std::make_pair(ids, blocks);
  };
  const auto [one, oneBlocks] = threadsUsed(1);
  EXPECT_EQ(one, std::set<std::thread::id>{std::this_thread::get_id()});
  EXPECT_EQ(oneBlocks, 1);
  const auto [eight, eightBlocks] = threadsUsed(8);
  EXPECT_GT(eight.size(), 1u);
  EXPECT_LE(eight.size(), 8u);
  EXPECT_EQ(eightBlocks, 32);
}

TEST(ParallelLoops, TheFirstFailingBlockIsRethrownAfterAllFinished) {
  ThreadsGuard guard;
  for (const int32_t threads : {1, 8}) {
    SetParallelLoopThreads(threads);
    std::atomic<int64_t> done{0};
    try {
      ParallelFor(100000, 100, [&](int64_t begin, int64_t end) {
        // With one thread the single block from 0 to 100000 meets both conditions, so this check
        // has to come first for "middle" to be thrown.
        if (begin <= 50000 && end > 50000) throw std::runtime_error("middle");
        if (end == 100000) throw std::runtime_error("last");
        done += end - begin;
      });
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "middle");
    }
    // One thread is one block; with more, the other blocks still ran.
    if (threads > 1) {
      // The two throwing blocks add nothing to done, so together they have to span fewer than
      // 10000 indexes.
      EXPECT_GT(done.load(), 90000);
    }
  }
}

TEST(ParallelLoops, NestedAndConcurrentLoopsFinish) {
  ThreadsGuard guard;
  SetParallelLoopThreads(8);
  std::atomic<int64_t> inner{0};
  ParallelFor(2048, 64, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i)
      ParallelForEach(2048, 64, [&](int64_t) { inner.fetch_add(1, std::memory_order_relaxed); });
  });
  EXPECT_EQ(inner.load(), int64_t{2048} * 2048);

  std::atomic<int64_t> sums[2] = {0, 0};
  auto caller = [&](int k) {
    for (int round = 0; round < 200; ++round)
      ParallelForEach(10000, 100, [&](int64_t i) { sums[k].fetch_add(i, std::memory_order_relaxed); });
  };
  std::thread a(caller, 0), b(caller, 1);
  a.join();
  b.join();
  // One round adds 0 to 9999, which is 49995000; 200 rounds make 9999000000, too much for 32 bits.
  for (const auto& sum : sums) EXPECT_EQ(sum.load(), int64_t{200} * (10000 * 9999 / 2));
}

}  // namespace
}  // namespace chromlet
