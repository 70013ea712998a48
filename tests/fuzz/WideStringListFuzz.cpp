// Fuzz target: TWideStringList list files (UTF-16LE) and the UTF-7 values of its form-resource
// property, one value per input line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/UnicodeText.h"
#include "core/WideStringList.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  const std::string path = fuzz::WriteInputFile(data, size, ".txt");
  if (!path.empty()) {
    TWideStringList list;
    list.LoadFromFile(UTF8ToWide(path));
    std::remove(path.c_str());
  }
  TWideStringList list;
  if (list.ReadData(fuzz::SplitLines(std::string_view(reinterpret_cast<const char*>(data), size)))) {
    TWideStringList again;
    if (!again.ReadData(list.WriteData()) || !again.Equals(list)) __builtin_trap();
  }
  return 0;
}
