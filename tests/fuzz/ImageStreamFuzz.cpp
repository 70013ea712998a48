// Fuzz target: image files handed over in memory, through both stream loaders (the format from
// the content alone). Peak memory and time per input are the loaders' bounds for hostile files.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/Images.h"
#include "core/Images64.h"
#include "core/Images_FreeImage.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::istringstream stream(bytes);
    TImage64 image;
    image.Init();
    if (LoadImage64FromStream(stream, image, u"fuzz", true, 2.0f) &&
        (image.Width < 2 || image.Height < 2 || !image.Data))
      __builtin_trap();
    image.Dispose();
  }
  {
    std::istringstream stream(bytes);
    TImage32 image;
    image.Init();
    LoadImage32FromStream(image, stream, true);
    image.Dispose();
  }
  return 0;
}
