#include "core/DebugLog.h"

namespace chromlet {

std::atomic<bool> DebugMode{false};

void DebugLogAdd(const std::string&, int) {}

}  // namespace chromlet
