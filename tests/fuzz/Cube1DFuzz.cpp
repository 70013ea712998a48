// Fuzz target: 1D .cube files (T1DLut reads them by name only).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/UnicodeText.h"
#include "lut/Lib1DLUT.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  const std::string path = fuzz::WriteInputFile(data, size, ".cube");
  if (path.empty()) return 0;
  T1DLut lut;
  lut.LoadFromCUBE(UTF8ToWide(path), true);
  std::remove(path.c_str());
  return 0;
}
