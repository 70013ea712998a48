// Fuzz target: TWideStringList list files (UTF-16LE) and the UTF-7 values of its form-resource
// property, one value per input line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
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
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> values;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    values.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  TWideStringList list;
  if (list.ReadData(values)) {
    TWideStringList again;
    if (!again.ReadData(list.WriteData()) || !again.Equals(list)) __builtin_trap();
  }
  return 0;
}
