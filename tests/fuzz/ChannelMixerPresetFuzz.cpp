// The 44-byte channel mixer preset file (".cha"), read into the wheel grid in both layouts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/UnicodeText.h"
#include "grading/models/DisplacementGridDots.h"
#include "grading/DisplacementGridTools.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  const std::string file = fuzz::WriteInputFile(data, size, ".cha");
  if (file.empty()) return 0;
  for (bool columnMode : {false, true}) {
    T2DEnvelopeDots grid;
    grid.SetBounds(-2000, -1732, 2000, 2000);
    grid.SetNumberOfDotsRow(1);
    grid.SetNumberOfDotsCol(3);
    LoadChannelMixerPreset(grid, UTF8ToWide(file), columnMode);
  }
  std::remove(file.c_str());
  return 0;
}
