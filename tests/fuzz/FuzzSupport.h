// Shared by the fuzz targets: every message channel silenced (a report per input would drown the
// fuzzer's own output and slow it down), unless CHROMLET_FUZZ_VERBOSE is set.
#pragma once

#include <cstdlib>
#include <string>

#include "core/DebugShowMessage.h"
#include "core/ShowErrorMessage.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet::fuzz {

inline void DropMessage(const std::string&) {}
inline void DropBox(const std::string&, const std::string&) {}
inline bool DropDialog(const std::string&, const std::string&) { return false; }

inline void SilenceMessages() {
  static const bool done = [] {
    if (!std::getenv("CHROMLET_FUZZ_VERBOSE")) {
      ShowMessageProc = &DropMessage;
      ShowMessage = &DropMessage;
      MessageBoxProc = &DropBox;
      ErrorMessageDialogProc = &DropDialog;
    }
    return true;
  }();
  (void)done;
}

}  // namespace chromlet::fuzz

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace chromlet::fuzz {

// Writes the input to a file of this process under TMPDIR (or /tmp) with the given extension,
// for readers that take a file name; returns its UTF-8 name ("" when it cannot be written).
inline std::string WriteInputFile(const uint8_t* data, size_t size, const char* extension) {
  const char* folder = std::getenv("TMPDIR");
  const std::string path = std::string(folder && *folder ? folder : "/tmp") + "/chromlet-fuzz-" +
                           std::to_string(::getpid()) + extension;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return {};
  const bool ok = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok ? path : std::string();
}

// The seed test (ctest's fuzz.<Name>.seeds) sets CHROMLET_FUZZ_SEEDS_LOAD: every input is a seed
// that must get past the reader's first refusal, else a target that tests nothing goes unseen.
inline bool SeedsMustLoad() {
  static const bool set = std::getenv("CHROMLET_FUZZ_SEEDS_LOAD") != nullptr;
  return set;
}

[[noreturn]] inline void SeedRefused(const char* reader) {
  std::fprintf(stderr, "seed refused by %s\n", reader);
  std::abort();
}

// The text cut at every '\n' (the breaks dropped); n breaks give n + 1 lines.
inline std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace chromlet::fuzz
