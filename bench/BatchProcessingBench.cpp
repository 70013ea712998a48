// Batch processing end to end: 100 JPEGs of 3000 × 2000 (ICC profile and EXIF in, made once in
// a temporary folder) through a 33³ grade into JPEGs of quality 95 on 8 workers, against ffmpeg's
// lut3d over the same files and .cube, one process after another and 8 at once. Also the save
// of a graded 24-megapixel 16-bit TIFF (compile at 64, apply, write) and the compile alone.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchLuts.h"
#include "connections/ExecWait.h"
#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "core/WideStringList.h"
#include "grading/ChromletPresets.h"
#include "grading/Controller.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/PresetBake.h"
#include "windows/ChromletBatchProcessing.h"
#include "windows/ChromletLoadSave.h"

namespace chromlet {
namespace {

// Times the batch runner against ffmpeg on the same inputs, then a single image's save and the LUT
// compile. Folder() makes the shared JPEGs and the .cube on first use, and the three file
// benchmarks check Ready before they touch them. The batch run gets its grade as a LUT in memory,
// while ffmpeg reads the same grade from the .cube. BenchWindow serves the last two benchmarks,
// which need no folder. This count sets both the number of inputs and the files-per-second
// figures, so the rates stay comparable.
constexpr int kFiles = 100;

struct TBenchFolder {
  std::filesystem::path Root;
  std::vector<std::string> Files;
  std::string Cube;
  bool Ready = false;
  TBenchFolder() {
    // The process id keeps two runs at the same time apart; otherwise the one that ends first
    // would delete the other's files.
    Root = std::filesystem::temp_directory_path() / ("chromlet_batch_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(Root / "in");
    const std::string first = (Root / "in" / "img000.jpg").string();
    testing::RunTool("convert -seed 7 -size 3000x2000 plasma: -profile /usr/share/color/icc/colord/AdobeRGB1998.icc "
                     "-quality 92 " + first);
    testing::RunTool("exiftool -q -overwrite_original -Make=Chromlet -Model=BenchCam " + first);
    // Without the first image there is nothing to copy: the constructor stops here, Files stays
    // empty, Ready stays false, and the benchmarks that need the folder skip themselves.
    if (!std::filesystem::exists(first)) return;
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "img%03d.jpg", i);
      const auto path = Root / "in" / name;
      // Index 0 is img000.jpg, the source itself, and copy_file reports an error when both paths
      // are the same file. The other 99 are plain copies, so each file costs the same to decode.
      if (i > 0) std::filesystem::copy_file(first, path, std::filesystem::copy_options::overwrite_existing);
      Files.push_back(path.string());
    }
    T3DLut lut;
    bench::MakeGradedLut(lut, 33);
    Cube = (Root / "grade.cube").string();
    // Set last, from the result of the save: true means that the images are listed and the .cube
    // was written.
    Ready = lut.Save3dLutCube(UTF8ToWide(Cube), nullptr, "Chromlet", "");
  }
  ~TBenchFolder() {
    // The overload with an error code does not throw when a file cannot be removed; an exception
    // leaving a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(Root, ignored);
  }
};

TBenchFolder& Folder() {
  // Built by the first benchmark that asks and destroyed at normal program exit, which removes the
  // folder. A run filtered to the other benchmarks never makes it.
  static TBenchFolder folder;
  return folder;
}

// Answers for the user: YesToAll lets a run go on over existing files, and the empty status,
// progress and pump calls keep display work out of the timing.
class QuietHost : public TBatchHost {
 public:
  TOverwriteAnswer AskOverwrite(const std::u16string&) override { return TOverwriteAnswer::YesToAll; }
  void ShowStatus(int32_t, const std::u16string&) override {}
  void ShowProgress(int32_t, int32_t) override {}
  void Pump() override {}
};

void BM_BatchRun(benchmark::State& state) {
  TBenchFolder& f = Folder();
  if (!f.Ready) {
    state.SkipWithError("ImageMagick or exiftool missing");
    return;
  }
  TWideStringList files;
  for (const std::string& name : f.Files) files.Add(UTF8ToWide(name));
  TBatchSettings s;
  s.SaveTo = 2;
  s.DestinationFolder = UTF8ToWide((f.Root / "ours").string());
  s.TargetFormat = 2;
  // Shared ownership, because the context made in each iteration holds the same LUT; it is built
  // once, outside the timing.
  auto lut = std::make_shared<T3DLut>();
  bench::MakeGradedLut(*lut, 33);
  double peak = 0;
  for (auto _ : state) {
    // Clears the previous output so that each iteration writes into the same empty state. It lies
    // inside the timed loop, so its cost counts too.
    std::filesystem::remove_all(f.Root / "ours");
    QuietHost host;
    TBatchContext context;
    context.Lut = lut;
    context.JpegFlags = 95;
    context.Threads = 8;
    TBatchResult result;
    peak = testing::PeakGrowthMB([&] { result = TBatchRunner(s, context, host).Run(files); });
    // A run that left files out would look faster than it is, so it is reported as an error and
    // not as a speed.
    if (result.Written != kFiles) state.SkipWithError("not every file was written");
  }
  // kIsRate divides the total by the elapsed time, which UseRealTime makes the wall time: 100
  // files in 4 seconds give 25.
  state.counters["files_per_s"] = benchmark::Counter(double(kFiles) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_BatchRun)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

std::vector<std::string> FfmpegArguments(const std::string& in, const std::string& out, const std::string& cube) {
  return {"-loglevel", "error", "-y", "-threads", "8", "-i", in, "-vf",
          "lut3d=file=" + cube + ":interp=tetrahedral", "-filter_threads", "8", "-q:v", "2", out};
}

void BM_FfmpegOneAfterAnother(benchmark::State& state) {
  TBenchFolder& f = Folder();
  if (!f.Ready || !testing::HaveTool("ffmpeg")) {
    state.SkipWithError("ffmpeg or the images missing");
    return;
  }
  // Made beforehand because ffmpeg does not create the folder of its output file.
  std::filesystem::create_directories(f.Root / "ffmpeg");
  for (auto _ : state)
    for (size_t i = 0; i < f.Files.size(); ++i)
      if (ExecAndWait("ffmpeg", FfmpegArguments(f.Files[i], (f.Root / "ffmpeg" / (std::to_string(i) + ".jpg")).string(),
                                                 f.Cube)) != 0)
        state.SkipWithError("ffmpeg failed");
  state.counters["files_per_s"] = benchmark::Counter(double(kFiles) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegOneAfterAnother)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_FfmpegEightAtOnce(benchmark::State& state) {
  TBenchFolder& f = Folder();
  if (!f.Ready || !testing::HaveTool("ffmpeg")) {
    state.SkipWithError("ffmpeg or the images missing");
    return;
  }
  std::filesystem::create_directories(f.Root / "ffmpeg8");
  for (auto _ : state) {
    // Shared by the eight runners and made afresh in each iteration, so every round starts again
    // at file 0.
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> runners;
    for (int t = 0; t < 8; ++t)
      runners.emplace_back([&] {
        // The atomic increment gives each index to one runner only. After index 99 each runner
        // draws one more, finds it past the end and stops, so the counter finishes at 108.
        for (size_t i; (i = next++) < f.Files.size();)
          if (ExecAndWait("ffmpeg", FfmpegArguments(f.Files[i],
                                                     (f.Root / "ffmpeg8" / (std::to_string(i) + ".jpg")).string(),
                                                     f.Cube)) != 0)
            failed = true;
      });
    // Joining comes before the flag is read and before next and failed go out of scope, since the
    // runners hold references to both. It also leaves the call on state to the benchmark's own
    // thread.
    for (std::thread& r : runners) r.join();
    if (failed) state.SkipWithError("ffmpeg failed");
  }
  state.counters["files_per_s"] = benchmark::Counter(double(kFiles) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegEightAtOnce)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The window's side of a processed-image save: the default preset with a bent red curve compiled
// at the size asked, as the window's CompileLut does.
class BenchWindow : public TLoadSaveMainWindow {
 public:
  // Must stay ahead of preset, which is built with its address.
  TControllersArray controllers;
  TChromletPreset preset{&controllers};
  TChromletPresetCalculator calc;
  // Starts zeroed because the destructor disposes of it even when nothing was allocated, as in
  // BM_CompileLut64.
  TImage64 image{};
  BenchWindow() {
    testing::BendRedCurve(preset, 9000);
    calc.Preset = &preset;
  }
  ~BenchWindow() override { image.Dispose(); }
  // Marks the cached stage LUTs and the mask source as invalid before baking, so each call does
  // the full work. Without that, a second call could reuse the stages of the first and the later
  // iterations would measure less. Both flags are ignored.
  std::unique_ptr<T3DLUTWithStatistics> CompileLut(int32_t size, bool, bool) override {
    auto lut = std::make_unique<T3DLUTWithStatistics>();
    for (auto& stage : calc.StageLuts) stage.Valid = false;
    calc.MaskSourceLut.Valid = false;
    testing::BakePreset(calc, *lut, size);
    return lut;
  }
  bool SavePresetToFile(const std::string&, bool) override { return true; }
  bool WriteProcessedImage(const std::string&, bool, bool) override { return false; }
  bool LoadAlphaFromImageFile(const std::string&) override { return false; }
  void ShowNotification(const std::string&) override {}
  std::string InputCurveNames() const override { return "Off"; }
  int32_t InputCurvePosition() const override { return 0; }
  void SetWorkingImageFileName(const std::string&) override {}
  void SetPresetFileName(const std::string&) override {}
  std::string AccountPassword() const override { return {}; }
  bool AllowStatistics() const override { return false; }
  std::string ProgramVersionText() const override { return "1.54"; }
  TOutputPreferences OutputPreferences() const override { return {}; }
  TLutSaveNames LutSaveNames() const override { return {}; }
  void SetLutSaveNames(const std::u16string&, const std::u16string&) override {}
  bool ExportLutFile(const std::u16string&) override { return false; }
  void RequestImageUpdate() override {}
  // Points to the window's own member, so the window has to live until the save has returned.
  const TImage64* OutputWorkingImage() const override { return &image; }
  const TImage64* OutputReferenceImage() const override { return nullptr; }
  TICCProfileBlob OutputImageProfile() const override { return {}; }
  bool OutputUseAlphaChannel() const override { return false; }
  int32_t OutputWorkingLutSize() const override { return 25; }
  const T3DLut* OutputPreviewLut() const override { return nullptr; }
  void SetSavingImage(bool) override {}
  void SetBackupImageFileName(const std::u16string&) override {}
  void SetPhotoshopImageFileName(const std::u16string&) override {}
  bool ConnectToPhotoshop() override { return false; }
  QWidget* DialogOwner() override { return nullptr; }
};

void BM_WriteProcessedImage24MP(benchmark::State& state) {
  BenchWindow window;
  window.image.Init();
  window.image.Alloc(6000, 4000);
  // The products wrap at 65,536, which varies the colours quickly: pixel 10,000 gets 70,000 -
  // 65,536 = 4,464 in its first channel. The last channel stays at its maximum.
  for (int64_t i = 0; i < window.image.Size; ++i)
    window.image.Data[i] = {uint16_t(i * 7), uint16_t(i * 13), uint16_t(i * 3), 65535};
  const std::string out = (std::filesystem::temp_directory_path() / "chromlet_bench_24mp.tif").string();
  double peak = 0;
  for (auto _ : state) {
    bool saved = false;
    // Each iteration writes to the same path, so from the second one on an earlier file is already
    // there. The peak reported is that of the last iteration.
    peak = testing::PeakGrowthMB([&] { saved = WriteProcessedImage(window, UTF8ToWide(out), false, false); });
    if (!saved) state.SkipWithError("not written");
  }
  std::filesystem::remove(out);
  state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_WriteProcessedImage24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A size of 64 means 262,144 nodes. The window is built once, outside the timing, and its
// CompileLut drops the caches itself, so no iteration profits from the one before.
void BM_CompileLut64(benchmark::State& state) {
  BenchWindow window;
  for (auto _ : state) benchmark::DoNotOptimize(window.CompileLut(64, false, false));
}
BENCHMARK(BM_CompileLut64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
