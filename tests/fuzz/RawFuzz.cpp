// Fuzz target: camera raw files through LoadImage64FromRawFile (LibRaw reads them by name). The
// seeds are 32 × 24 DNGs, the smallest LibRaw opens. With CHROMLET_FUZZ_SEEDS_LOAD set (the
// seed test), every input must decode.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/Images64.h"
#include "core/Images_LibRaw.h"
#include "core/UnicodeText.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  const std::string path = fuzz::WriteInputFile(data, size, ".dng");
  if (path.empty()) return 0;
  TImage64 image;
  image.Init();
  TColorMatrix matrix{};
  float r = 0, g = 0, b = 0;
  TRGBAPixel64 clip{};
  const bool loaded =
      LoadImage64FromRawFile(image, UTF8ToWide(path), 1, nullptr, matrix, r, g, b, 0, 0, 0, clip, false);
  if (size > 0 && fuzz::SeedsMustLoad() && (!loaded || image.Width < 1)) fuzz::SeedRefused("LoadImage64FromRawFile");
  image.Dispose();
  std::remove(path.c_str());
  return 0;
}
