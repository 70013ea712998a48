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
