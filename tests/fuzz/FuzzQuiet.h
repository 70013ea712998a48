// Fuzz targets report nothing: every message channel is silenced once.
#pragma once

#include <string>

#include "core/ShowMessageUniversal.h"

namespace chromlet::fuzz {

inline void Quiet(const std::string&) {}

inline void SilenceMessages() {
  ShowMessageProc = &Quiet;
  ShowMessage = &Quiet;
}

}  // namespace chromlet::fuzz
