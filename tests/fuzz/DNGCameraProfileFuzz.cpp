// Fuzz target: DNG camera profiles (.dcp) through the container reader. A profile it accepts
// must hold whole tables, which the lookups then read.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "lut/dng_camera_profile.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
  TDNGCameraProfile profile;
  if (!profile.LoadFromStream(stream)) return 0;
  for (const TDNGHSVTable* table : {profile.HueSatMap1.get(), profile.HueSatMap2.get(), profile.LookTable.get()}) {
    if (!table) continue;
    if (!table->HasAllEntries()) __builtin_trap();
    float r = 0.2f, g = 0.5f, b = 0.7f;
    table->ApplyToRGB(r, g, b, profile.LookTableEncoding);
    float h = 359.9f, s = 1.0f, v = 1.0f;
    table->Lookup(h, s, v);
  }
  if (profile.ToneCurve) {
    if (profile.ToneCurve->Count() != int32_t(profile.ToneCurve->TagCount / 2)) __builtin_trap();
    (void)profile.ToneCurve->Evaluate(0.5f);
    (void)profile.ToneCurve->EvaluateInverse(0.5f);
  }
  return 0;
}
