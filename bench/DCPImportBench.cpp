// Speed of a camera profile's import into a 3D LUT (T3DLut::LoadFromDCPStream into sRGB) on
// real profiles of rawtherapee-data, read from memory: the first with a LookTable (128 nodes a
// side, 2 097 152 nodes; the argument names the side) and the first without (33 a side). And
// the import's first step alone, the identity grid into linear ProPhoto, node by node (0) or
// summed from the axes (1).
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "colour/LCMS2Utils.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_internal.h"
#include "lut/dng_camera_profile.h"

namespace chromlet {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProfiles = "/usr/share/rawtherapee/dcpprofiles";

// The first profile (by name) with or without a LookTable; empty without rawtherapee-data.
std::string ProfileBytes(bool withLookTable) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& f : fs::directory_iterator(kProfiles, ec))
    if (f.path().extension() == ".dcp") files.push_back(f.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream stream(bytes);
    TDNGCameraProfile p;
    if (p.LoadFromStream(stream) && bool(p.LookTable) == withLookTable) return bytes;
  }
  return {};
}

void BM_LoadFromDCPStream(benchmark::State& state) {
  static const std::string bytes[2] = {ProfileBytes(true), ProfileBytes(false)};
  const std::string& profile = bytes[state.range(0) == 128 ? 0 : 1];
  if (profile.empty()) {
    state.SkipWithError("rawtherapee-data missing");
    return;
  }
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  for (auto _ : state) {
    std::istringstream stream(profile);
    T3DLut lut;
    double fm[9];
    benchmark::DoNotOptimize(lut.LoadFromDCPStream(stream, u"bench.dcp", fm, srgb, true));
    benchmark::DoNotOptimize(lut.PlaneR[7]);
  }
  cmsCloseProfile(srgb);
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0) * state.range(0));
}
BENCHMARK(BM_LoadFromDCPStream)->Arg(128)->Arg(33)->Unit(benchmark::kMillisecond);

// range(0): 1 summed from the axes, 0 every node through the transform.
void BM_DCPGridToLinear(benchmark::State& state) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  TProfileHandle linear(CreateProPhotoRGBLinearProfile());
  TTransformHandle toLinear(
      cmsCreateTransform(srgb, TYPE_RGB_FLT, linear.get(), TYPE_RGB_FLT, INTENT_ABSOLUTE_COLORIMETRIC, 0));
  T3DLut lut;
  lut.SetSize(128);
  lut.SetDefault();
  std::vector<float> rgb(3 * size_t(lut.NumPoints));
  for (auto _ : state) {
    if (state.range(0) == 1) {
      lutdetail::DCPGridToLinear(toLinear.get(), lut, rgb);
    } else {
      for (size_t i = 0; i < size_t(lut.NumPoints); ++i) {
        rgb[3 * i] = lut.PlaneR[i];
        rgb[3 * i + 1] = lut.PlaneG[i];
        rgb[3 * i + 2] = lut.PlaneB[i];
      }
      cmsDoTransform(toLinear.get(), rgb.data(), rgb.data(), static_cast<cmsUInt32Number>(lut.NumPoints));
    }
    benchmark::DoNotOptimize(rgb[5]);
  }
  cmsCloseProfile(srgb);
  state.SetItemsProcessed(state.iterations() * lut.NumPoints);
}
BENCHMARK(BM_DCPGridToLinear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace chromlet

BENCHMARK_MAIN();
