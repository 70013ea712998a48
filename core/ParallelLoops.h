// Loops split over a small pool of long-lived worker threads: the node loops of the processing
// steps and of the whole-LUT operations, which run on the LUT calculator thread and write each
// node from that node's own inputs only. The range is cut into blocks of whole grains (a LUT
// passes its row length, so a block is a run of rows of its planes, red fastest); the calling
// thread takes blocks too and returns when every block is done. Because every index is computed
// exactly as in the plain loop, any thread count gives the same bytes; a loop that combines
// values across indices (a sum, a running state) must not use this.
//
// A loop started while another runs (from a second thread, or from inside a block) runs on its
// caller alone, so nesting cannot wait on itself. Depends on the standard library only.
#pragma once

#include <cstdint>
#include <type_traits>

namespace chromlet {

// Threads a loop uses, the caller included; 1 runs every loop on its caller. Starts at the
// machine's hardware threads, at most 8; set limited to 1..64. Workers start when first needed.
void SetParallelLoopThreads(int32_t count);
int32_t ParallelLoopThreads();

namespace parallel_detail {
using TBlockBody = void (*)(void* context, int64_t begin, int64_t end);
void RunBlocks(int64_t count, int64_t grain, TBlockBody body, void* context);
}  // namespace parallel_detail

// body(begin, end) for consecutive blocks covering [0, count). A block that throws stops only
// itself; after every block finished, the exception of the first such block (lowest begin) is
// rethrown on the caller.
template <typename Body>
void ParallelFor(int64_t count, int64_t grain, Body&& body) {
  using B = std::remove_reference_t<Body>;
  parallel_detail::RunBlocks(
      count, grain, [](void* c, int64_t begin, int64_t end) { (*static_cast<B*>(c))(begin, end); },
      const_cast<void*>(static_cast<const void*>(&body)));
}

// node(i) for every i in [0, count), in blocks as above.
template <typename Node>
void ParallelForEach(int64_t count, int64_t grain, Node&& node) {
  ParallelFor(count, grain, [&node](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) node(i);
  });
}

}  // namespace chromlet
