// Fuzz target: 3D .cube text through the stream reader, with the preset lines, and through the
// size-and-preset check that needs no LUT. The reader first checks that the named file exists,
// so the input is written to a file of that name: a made-up name would end every input at
// "File not found". With CHROMLET_FUZZ_SEEDS_LOAD set (the seed test), every input must load.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "core/UnicodeText.h"
#include "lut/Lib3DLUT.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  const std::string path = fuzz::WriteInputFile(data, size, ".cube");
  if (path.empty()) return 0;
  const std::u16string name = UTF8ToWide(path);
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    std::istringstream stream(text);
    T3DLut lut;
    std::unique_ptr<TPresetLines> preset;
    const bool loaded = lut.LoadFromCube(stream, name, true, true, &preset);
    if (loaded && (lut.NumPoints != lut.NodeCount() || !lut.PlaneR)) __builtin_trap();
    if (!loaded && size > 0 && fuzz::SeedsMustLoad()) fuzz::SeedRefused("LoadFromCube");
  }
  {
    std::istringstream stream(text);
    std::unique_ptr<TPresetLines> preset;
    T3DLut::LoadFromCube(nullptr, stream, name, false, true, &preset);
  }
  std::remove(path.c_str());
  return 0;
}
