// Writes the seed corpora of the fuzz targets with our own writers:
// fuzz_make_seeds <folder>, normally tests/fuzz/corpus. Each target's seeds go to <folder>/<Name>/.
// Seeds stay small (a few KB), so that the regression pass of every target is quick.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/UBase64.h"
#include "core/WideStringUtilsMy.h"

namespace {

namespace fs = std::filesystem;
fs::path gRoot;

void WriteSeed(const std::string& target, const std::string& name, const std::string& bytes) {
  const fs::path dir = gRoot / target;
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string Int32LE(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char((uint32_t(v) >> (8 * i)) & 0xFF);
  return s;
}

void Base64Seeds() {
  const std::string bytes = "Chromlet \x01\x02\xFF preset block";
  WriteSeed("Base64", "base64", "=" + Int32LE(-1) + chromlet::Base64Encode(1, bytes.data(), bytes.size()));
  WriteSeed("Base64", "uuencode", "`" + Int32LE(2) + chromlet::Base64Encode(0, bytes.data(), bytes.size()));
  WriteSeed("Base64", "utf7", " " + Int32LE(3) + chromlet::WideStringToUTF7(u"Grün ✓ 色 + ~\\"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds <corpus folder>\n");
    return 2;
  }
  gRoot = argv[1];
  Base64Seeds();
  return 0;
}
