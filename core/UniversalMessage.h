// An optional second message hook beside ShowMessageProc: the interface installs its modal
// dialog here; without an installed hook the calls are silent.
#pragma once

#include <string>

#include "core/ShowMessageUniversal.h"

namespace chromlet {

using TUniversalMessageHook = void (*)(const std::string& text);

extern TProcedureVariable<TUniversalMessageHook> UniversalMessageHook;

// Calls UniversalMessageHook with the text when one is installed; nothing otherwise.
void CallMessageHook(const std::string& text);

}  // namespace chromlet
