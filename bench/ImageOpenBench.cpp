// Opening an image without the window, from the file to the first preview, in its parts:
// decode (FreeImage, or LibRaw for the DNG), the image profile (opened, classified through its
// Lab transform, display transforms to a Display P3 monitor), the view-sized source (the
// 6000 × 4000 image fitted into 1920 × 1080), the bake of the default preset at 25 levels and
// the renderer's pass, the last two through the main window's real threads (UpdateImage to the
// repaint). Inputs: a 24 MP JPEG, a 24 MP 16-bit TIFF carrying an AdobeRGB profile, and a
// 24 MP DNG from tests/core/make_dng.py, whose first decode writes the LogC side file
// (the LogC encoding and the side file are timed apart). Medians in milliseconds.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "colour/ImagesCMS.h"
#include "colour/LCMS2Utils.h"
#include "colour/RGBLabXYZ.h"
#include "core/Images64_Draw.h"
#include "core/Images_FreeImage.h"
#include "core/Images_LibRaw.h"
#include "core/UnicodeText.h"
#include "mainwindow/ChromletMain.h"
#include "mainwindow/ChromletMain_ColorManagement.h"
#include "mainwindow/ChromletMain_Documents.h"
#include "tests/support/MainThreadPump.h"

namespace chromlet {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kWidth = 6000, kHeight = 4000;
constexpr int32_t kViewWidth = 1920, kViewHeight = 1080;

// The process id in the name keeps two simultaneous runs apart. The directory is made on the first
// call and holds all generated inputs until main removes it.
std::string Folder() {
  static const std::string folder = [] {
    const std::string f = (std::filesystem::temp_directory_path() / ("chromlet-open-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(f);
    return f;
  }();
  return folder;
}

// Smooth gradients with fine texture, as a photograph has (JPEG keeps it at a photo's size).
void MakePhoto(TImage64& image) {
  // The image is initialised and allocated here, but the caller owns it and has to dispose of it.
  image.Init();
  image.Alloc(kWidth, kHeight);
  for (int32_t y = 0; y < kHeight; ++y) {
    TRGBAPixel64* row = image.Row(y);
    for (int32_t x = 0; x < kWidth; ++x) {
      // The noise runs from 0 to 2047 and repeats identically in every run. The largest sum, 5999
      // * 7919 + 3999 * 104729 = 466317352, still fits a 32-bit int.
      const uint16_t noise = static_cast<uint16_t>(((x * 7919 + y * 104729) % 2048));
      // No channel can wrap: red reaches at most 59990 + 2047 = 62037, green stays in the same
      // range, and blue ends at 30000 + 2047 * 8 = 46376.
      row[x] = {static_cast<uint16_t>(x * 60000 / kWidth + noise), static_cast<uint16_t>(y * 60000 / kHeight + noise),
                static_cast<uint16_t>(30000 + noise * 8), 65535};
    }
  }
}

// The file is written once, when the name is first asked for. The benchmark asks for it as an
// argument to Decode, before the timed loop starts, so making the photo and encoding it are not
// measured.
const std::u16string& JpegFile() {
  static const std::u16string name = [] {
    const std::u16string n = UTF8ToWide(Folder() + "/photo.jpg");
    TImage64 image;
    MakePhoto(image);
    SaveImage64ToFile8bit(image, n, TICCProfileBlob{});
    image.Dispose();
    return n;
  }();
  return name;
}

// Made once like the JPEG, but saved through the 16-bit path with an embedded profile, so its
// decode includes reading that profile.
const std::u16string& TiffFile() {
  static const std::u16string name = [] {
    const std::u16string n = UTF8ToWide(Folder() + "/photo16.tif");
    TImage64 image;
    MakePhoto(image);
    SaveImage64ToFile(image, n, BuiltInProfileBlob("AdobeRGB (1998)"));
    image.Dispose();
    return n;
  }();
  return name;
}

// The script runs once per process. If it fails, the name stays empty for the rest of the run, and
// the DNG decode benchmark reports that instead of trying to load.
const std::u16string& DngFile() {
  static const std::u16string name = [] {
    const std::string n = Folder() + "/shot.dng";
    const std::string script = (std::filesystem::path(CHROMLET_TEST_DATA).parent_path() / "core" / "make_dng.py").string();
    const std::string cmd = "/usr/bin/python3 '" + script + "' '" + n + "' --width 6000 --height 4000";
    return std::system(cmd.c_str()) == 0 ? UTF8ToWide(n) : std::u16string();
  }();
  return name;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Each iteration starts from an empty image and an empty profile and disposes of the pixels at its
// end, so allocating and freeing the 24 MP buffer are part of the measured time.
void Decode(benchmark::State& bench, const std::u16string& name) {
  for (auto _ : bench) {
    TImage64 image;
    image.Init();
    TICCProfileBlob profile;
    if (!LoadImage64FromFileConvertToProfile(image, name, profile, 1.0f)) bench.SkipWithError("no image");
    benchmark::DoNotOptimize(image.Data);
    image.Dispose();
  }
}
void BM_DecodeJpeg24MP(benchmark::State& bench) { Decode(bench, JpegFile()); }
BENCHMARK(BM_DecodeJpeg24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
void BM_DecodeTiff16WithProfile24MP(benchmark::State& bench) { Decode(bench, TiffFile()); }
BENCHMARK(BM_DecodeTiff16WithProfile24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The image profile as LoadInputProfile takes it: opened, named, its Lab transforms, its gamma
// kind, the display transforms.
void BM_ImageProfileSetup(benchmark::State& bench) {
  // The profile bytes and the display profile are prepared once, outside the loop, because only
  // the work repeated for each opened image is to be timed.
  const TICCProfileBlob blob = BuiltInProfileBlob("AdobeRGB (1998)");
  cmsHPROFILE display = CreateDisplayP3Profile();
  for (auto _ : bench) {
    cmsHPROFILE profile = cmsOpenProfileFromMem(blob.Data.get(), blob.Size);
    const std::string name = ProfileNameWithVersion(profile);
    cmsHTRANSFORM lab = CreateImageToLabTransform(profile);
    // The gamma kind is judged from the lightness that the Lab transform gives for two dark greys,
    // 24 and 16, together with the profile's name. The transform therefore has to exist before
    // this call.
    benchmark::DoNotOptimize(GammaKindOfLightness(LightnessByteOfGrey(lab, 24), LightnessByteOfGrey(lab, 16), name));
    TCMSTransforms t;
    t.SourceProfile = profile;
    CreateCMSTransforms(t, display, nullptr, 0, INTENT_PERCEPTUAL);
    // The transforms are freed first and the profile is closed separately at the end: t only
    // borrows the handle through SourceProfile, and the loop that opened it also closes it.
    FreeCMSTransforms(t);
    cmsDeleteTransform(lab);
    cmsCloseProfile(profile);
  }
  cmsCloseProfile(display);
}
BENCHMARK(BM_ImageProfileSetup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_ViewSizedSource(benchmark::State& bench) {
  TImage64 image;
  MakePhoto(image);
  TImage64 view;
  view.Init();
  view.Alloc(kViewWidth, kViewHeight);
  // An image wider in shape than the view would get a reduced height and be centred vertically.
  // Here 6000 * 1080 / 1920 = 3375 is not above 4000, so h stays 1080 and the target rectangle is
  // the whole view, from y = 0 to y = 1080.
  const int32_t h = kWidth * kViewHeight / kViewWidth > kHeight ? kViewWidth * kHeight / kWidth : kViewHeight;
  for (auto _ : bench) {
    DrawImageFitted(view, {0, (kViewHeight - h) / 2, kViewWidth, (kViewHeight - h) / 2 + h}, image, {0, 0, 0, 65535});
    benchmark::DoNotOptimize(view.Data);
  }
  view.Dispose();
  image.Dispose();
}
BENCHMARK(BM_ViewSizedSource)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Takes the main window's place for the calculator and the renderer. It hands out default inputs,
// reports OpenCL as off and shows nothing. What it adds is the two marks the benchmark needs: the
// time at which the result LUT was published and a count of finished repaints.
class TBenchHost : public TChromletMainHost {
 public:
  // Atomic because the count is the signal that a pass is complete; the benchmark reads Baked only
  // after seeing this number rise.
  std::atomic<int> Refreshes{0};
  Clock::time_point Baked;
  TCalcRequest BakeInputs() override { return {}; }
  TRenderPass PassInputs() override { return {}; }
  bool OpenCLEnabled() override { return false; }
  void ShowResult() override {}
  void PublishResultLut() override { Baked = Clock::now(); }
  void AfterCalculation() override {}
  bool CalcAnalyzer(const TImage32&) override { return true; }
  void PassPicture(const TImage32& picture) override { benchmark::DoNotOptimize(picture.Data); }
  void PassRefresh() override { ++Refreshes; }
};

// A new image's first preview: every stage dropped, one request, the bake and the pass.
void BM_FirstPreviewBakeAndPass(benchmark::State& bench) {
  TBenchHost host;
  TChromletMainState state(host, "ChromletOpenBench_" + std::to_string(::getpid()));
  testing::MainThreadPump pump;
  // The document mutex has to be told whenever the main thread wakes or is about to block, and the
  // pump forwards both moments. The thread is already awake at this point, so the first MainAwake
  // is called by hand.
  pump.OnAwake = [&] { state.DocumentMutex.MainAwake(); };
  pump.OnAboutToBlock = [&] { state.DocumentMutex.MainAboutToBlock(); };
  state.DocumentMutex.MainAwake();
  state.CreateCalculator();
  state.CreateDocument();
  state.UpdateLock = 0;
  state.FormShown = true;
  TImage64 photo;
  MakePhoto(photo);
  // The view-sized source is made once and the full photo released before any timing, so neither
  // scaling nor the 24 MP buffer plays a part in the measured passes.
  state.ViewSource.Realloc(kViewWidth, kViewHeight, true);
  DrawImageFitted(state.ViewSource.Image64, {0, 0, kViewWidth, kViewHeight}, photo, {0, 0, 0, 65535});
  photo.Dispose();
  state.ViewOutput.Realloc(kViewWidth, kViewHeight);
  TCMSTransforms transforms;
  cmsHPROFILE display = CreateDisplayP3Profile();
  transforms.SourceProfile = cmsCreate_sRGBProfile();
  CreateCMSTransforms(transforms, display, nullptr, 0, INTENT_PERCEPTUAL);
  // Little CMS transforms stay usable after the profiles they were built from are closed, so the
  // display profile can go at once. The source profile's handle remains in transforms and is
  // closed at the end.
  cmsCloseProfile(display);
  // The state keeps a pointer to this local variable, so transforms must outlive every thread that
  // may render with it.
  state.DisplayTransforms = &transforms;
  state.RendererCreate();
  state.SetLutSize(25);
  // Waits up to a minute for a first repaint, which keeps the start-up work of the threads out of
  // the loop.
  pump.PumpUntil([&] { return host.Refreshes.load() > 0; }, 60000);
  std::vector<double> bake, pass;
  for (auto _ : bench) {
    state.InvalidateStages(0);
    // The count is taken before the request, so that even a very quick repaint is seen as a rise.
    const int before = host.Refreshes.load();
    const auto start = Clock::now();
    state.UpdateImage(false, false);
    if (!pump.PumpUntil([&] { return host.Refreshes.load() > before; }, 60000)) {
      bench.SkipWithError("no repaint within a minute");
      break;
    }
    // The bake lasts from the request to the publishing of the LUT. The pass is the rest, up to
    // the moment the main thread notices the repaint, so it includes the pump's own wake-up delay.
    bake.push_back(Ms(host.Baked - start));
    pass.push_back(Ms(Clock::now() - host.Baked));
  }
  std::sort(bake.begin(), bake.end());
  std::sort(pass.begin(), pass.end());
  // A timeout in the first iteration leaves both lists empty, and there is then no median to take.
  // With all 10 samples, index 10 / 2 = 5 picks the sixth smallest, the upper of the two middle
  // values.
  if (!bake.empty()) {
    bench.counters["bake_ms"] = bake[bake.size() / 2];
    bench.counters["pass_ms"] = pass[pass.size() / 2];
  }
  // The threads have to stop before the transforms are freed, because the state still points at
  // them.
  state.StopThreads();
  FreeCMSTransforms(transforms);
  cmsCloseProfile(transforms.SourceProfile);
}
BENCHMARK(BM_FirstPreviewBakeAndPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The DNG: the raw decode, the LogC encoding with gain 8, and the side file.
void BM_DngDecode24MP(benchmark::State& bench) {
  // This first call also creates the DNG, so running the script falls outside the timed loop.
  if (DngFile().empty()) {
    bench.SkipWithError("no DNG (python3 and tests/core/make_dng.py)");
    return;
  }
  for (auto _ : bench) {
    TImage64 image;
    image.Init();
    // The matrix, the channel factors and the clip colour are declared inside the loop, so each
    // decode starts from the same values whatever the previous one left in them.
    TColorMatrix matrix;
    float r = 1, g = 1, b = 1;
    TRGBAPixel64 clip{};
    if (!LoadImage64FromRawFile(image, DngFile(), kRawOutputCamera, nullptr, matrix, r, g, b, 0, 3, 2, clip, false))
      bench.SkipWithError("no raw image");
    benchmark::DoNotOptimize(image.Data);
    image.Dispose();
  }
}
BENCHMARK(BM_DngDecode24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DngLogCAndSideFile(benchmark::State& bench) {
  TImageVBPP image;
  MakePhoto(image.Image64);
  // Only the name is derived from the DNG. The pixels come from MakePhoto, so this benchmark runs
  // even where the DNG could not be made.
  const std::u16string side = LogCSideFileName(UTF8ToWide(Folder() + "/shot.dng"));
  const TICCProfileBlob profile = BuiltInProfileBlob("sRGB");
  std::vector<double> logc, save;
  for (auto _ : bench) {
    // One iteration covers both steps, and the clock reading between them splits it into two
    // separately reported medians. With 3 iterations, index 1 is the true middle value.
    const auto start = Clock::now();
    Image64ConvertLinearToLogC(image.Image64, 8.0f);
    const auto encoded = Clock::now();
    if (!SaveImageVBPPToFile(image, side, profile)) bench.SkipWithError("side file not written");
    logc.push_back(Ms(encoded - start));
    save.push_back(Ms(Clock::now() - encoded));
  }
  std::sort(logc.begin(), logc.end());
  std::sort(save.begin(), save.end());
  bench.counters["logc_ms"] = logc[logc.size() / 2];
  bench.counters["side_file_ms"] = save[save.size() / 2];
  image.Image64.Dispose();
}
BENCHMARK(BM_DngLogCAndSideFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace chromlet

int main(int argc, char** argv) {
  chromlet::InstallImagesCMS();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Removed only after the last benchmark, because the generated files are made once and reused.
  // If a filter left Folder uncalled until now, this call creates the directory and it is deleted
  // straight away.
  std::filesystem::remove_all(chromlet::Folder());
  return 0;
}
