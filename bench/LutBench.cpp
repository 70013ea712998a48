// Speed of the 3D LUT image application on a 24-megapixel 8-bit image with a 33-level LUT: the
// plain per-pixel reference, the 4-, 8- and 16-lane kernels, one thread and 8 row strips on
// persistent workers as the renderer runs them, and the 16-bit preview path. LUTBENCH_RAW
// (BGRA bytes, LUTBENCH_WIDTH × LUTBENCH_HEIGHT) and LUTBENCH_CUBE replace the built-in image
// and LUT, so that ffmpeg_lut3d_compare.py can time both programs on the same input.
#include <benchmark/benchmark.h>

#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/UnicodeText.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_internal.h"

namespace chromlet {
namespace {

// Applies one LUT to one large picture again and again, varying the kernel level and the thread
// count. F() builds the images and the LUT on first use and the benchmarks share them, so they all
// read the same pixels. BM_ProcessImage either calls ProcessImage itself or hands the frame to
// TStripWorkers, which gives each thread a band of rows; BM_ProcessImageVBPP16 runs the 16-bit
// path on a shorter image. EnvInt uses its fallback only when the variable is unset.
int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::atoi(v) : fallback;
}

struct Fixture {
  T3DLut lut;
  TImage32 src, dest;
  TImage64 src64;
  Fixture() {
    const int w = EnvInt("LUTBENCH_WIDTH", 6000), h = EnvInt("LUTBENCH_HEIGHT", 4000);
    src.Init();
    dest.Init();
    src64.Init();
    src.Alloc(w, h);
    dest.Alloc(w, h);
    std::memset(dest.Data, 0, size_t(dest.Size) * 4);  // no page faults inside the timing
    const char* raw = std::getenv("LUTBENCH_RAW");
    bool loaded = false;
    if (raw != nullptr) {
      if (std::FILE* f = std::fopen(raw, "rb")) {
        // Counts whole 4-byte pixels. A file that is too short leaves loaded false, and the
        // pattern below then overwrites whatever was read.
        loaded = std::fread(src.Data, 4, size_t(src.Size), f) == size_t(src.Size);
        std::fclose(f);
      }
    }
    if (!loaded) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const float u = float(x) / w, v = float(y) / h;
          src.Data[int64_t(y) * w + x] =
              TBGRAPixel32{uint8_t(255 * (0.5f + 0.5f * std::sin(9 * u + 3 * v))),
                           uint8_t(255 * v), uint8_t((x * 7 + y * 3) & 255), 255};
        }
    }
    const char* cube = std::getenv("LUTBENCH_CUBE");
    // The null test comes first, so the conversion never receives a null path. A failed load also
    // ends up in the built-in LUT, after FreeArrays has dropped what the attempt may have left.
    if (cube == nullptr || !lut.LoadFromCubeFile(UTF8ToWide(cube), true, false, nullptr)) {
      lut.FreeArrays();
      lut.SetSize(33);
      for (int i = 0; i < lut.NumPoints; ++i) {
        // Red runs fastest and blue slowest, with 1089 = 33 × 33 nodes per blue level. Node 1200
        // is r = 12, g = 3, b = 1.
        const int r = i % 33, g = (i / 33) % 33, b = i / 1089;
        lut.PlaneR[i] = std::pow(r / 32.0f, 0.8f);
        lut.PlaneG[i] = g / 32.0f * 0.9f + 0.05f * r / 32.0f;
        lut.PlaneB[i] = std::pow(b / 32.0f, 1.2f);
      }
    }
    // A quarter of the rows at full width, so index i means the same pixel in src and src64.
    src64.Alloc(w, h / 4);
    for (int i = 0; i < src64.Size; ++i) {
      const TBGRAPixel32 p = src.Data[i];
      // Multiplying by 257 maps 0..255 exactly onto 0..65535, since 255 × 257 = 65535.
      src64.Data[i] = TRGBAPixel64{uint16_t(p.R * 257), uint16_t(p.G * 257), uint16_t(p.B * 257), 65535};
    }
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

// The renderer's strip workers: threads that live across frames, each applying the LUT to its
// own band of rows when a frame is handed out.
class TStripWorkers {
 public:
  explicit TStripWorkers(int count) : count_(count) {
    // Threads start in the constructor body, when the members declared after threads_ already have
    // their initial values, so Loop may use the lock and the counters at once.
    for (int k = 0; k < count; ++k) threads_.emplace_back([this, k] { Loop(k); });
  }
  ~TStripWorkers() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      quit_ = true;
      // The workers' wait tests only frame_, so quit_ alone would not let them through. The inner
      // scope then frees the lock, which they need in order to wake and be joined.
      ++frame_;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }
  void Run(const T3DLut& lut, const TImage32& src, TImage32& dest) {
    std::unique_lock<std::mutex> hold(lock_);
    lut_ = &lut;
    src_ = &src;
    dest_ = &dest;
    pending_ = count_;
    ++frame_;
    wake_.notify_all();
    // Waiting releases the lock, which lets the workers start. Run returns only when all bands are
    // done, so the stored pointers are not used after the caller's references end.
    done_.wait(hold, [this] { return pending_ == 0; });
  }

 private:
  void Loop(int k) {
    // Starts equal to the initial frame_, so a thread that first runs after Run has raised the
    // counter still sees a difference and does not miss that frame.
    uint64_t seen = 0;
    for (;;) {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [&] { return frame_ != seen; });
      seen = frame_;
      if (quit_) return;
      const T3DLut& lut = *lut_;
      const TImage32& src = *src_;
      TImage32& dest = *dest_;
      // The pointers are copied to locals under the lock, which is then released so that the bands
      // are processed in parallel.
      hold.unlock();
      const int rows = src.Height / count_;
      // The last worker takes the remainder: 4000 rows over 8 workers give 500 each, while 4003
      // would give the last one 503.
      const int first = k * rows, n = k == count_ - 1 ? src.Height - first : rows;
      TImage32 s, d;
      s.ViewRows(src, first, n);
      d.ViewRows(dest, first, n);
      lut.ProcessImage(s, d, false);
      hold.lock();
      if (--pending_ == 0) done_.notify_one();
    }
  }
  int count_;
  std::vector<std::thread> threads_;
  std::mutex lock_;
  std::condition_variable wake_, done_;
  uint64_t frame_ = 0;
  int pending_ = 0;
  bool quit_ = false;
  const T3DLut* lut_ = nullptr;
  const TImage32* src_ = nullptr;
  TImage32* dest_ = nullptr;
};

void BM_ProcessImage(benchmark::State& state) {
  Fixture& f = F();
  // The previous level is kept and put back at the end, so this run's choice does not carry over
  // into later benchmarks.
  const int saved = lutdetail::SetKernelLevel(int(state.range(0)));
  const int threads = int(state.range(1));
  std::unique_ptr<TStripWorkers> workers;
  if (threads > 1) workers = std::make_unique<TStripWorkers>(threads);
  for (auto _ : state) {
    if (workers) workers->Run(f.lut, f.src, f.dest);
    else f.lut.ProcessImage(f.src, f.dest, false);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * f.src.Size);
  // Reports the level read back from the library, not the one requested.
  state.SetLabel("level " + std::to_string(lutdetail::KernelLevel()));
  lutdetail::SetKernelLevel(saved);
}
// Wall time is used because the strips run on other threads, whose work the main thread's CPU time
// would not show.
BENCHMARK(BM_ProcessImage)
    ->ArgNames({"level", "threads"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({3, 1})
    ->Args({3, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ProcessImageVBPP16(benchmark::State& state) {
  Fixture& f = F();
  TImageVBPP vbpp;
  vbpp.Image64.Width = f.src64.Width;
  vbpp.Image64.Height = f.src64.Height;
  vbpp.Image64.Size = f.src64.Size;
  vbpp.Image64.Data = f.src64.Data;
  TImage32 out;
  out.ViewRows(f.dest, 0, f.src64.Height);
  for (auto _ : state) {
    f.lut.ProcessImageVBPP(vbpp, out, false, true);
    benchmark::ClobberMemory();
  }
  // The pixels belong to f.src64 and were only borrowed, so the pointer is cleared before vbpp is
  // destroyed.
  vbpp.Image64.Data = nullptr;
  state.SetItemsProcessed(state.iterations() * f.src64.Size);
}
BENCHMARK(BM_ProcessImageVBPP16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
