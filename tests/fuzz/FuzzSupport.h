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

#include <cstdint>
#include <cstdio>
#include <unistd.h>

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

}  // namespace chromlet::fuzz
