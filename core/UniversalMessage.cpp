/*
 * Holds a replaceable message procedure, constant-initialized to none, and forwards text to it.
 */
#include "core/UniversalMessage.h"

namespace chromlet {

constinit TProcedureVariable<TUniversalMessageHook> UniversalMessageHook{nullptr};

void CallMessageHook(const std::string& text) { UniversalMessageHook(text); }

}  // namespace chromlet
