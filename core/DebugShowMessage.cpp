#include "core/DebugShowMessage.h"

#include "core/ShowMessageUniversal.h"

namespace chromlet {

void ShowMessageThreadSafe(const std::string& text) { ShowMessage(text); }

void ShowErrorAccumulated(const std::string& text) { ShowMessageProc(text); }

}  // namespace chromlet
