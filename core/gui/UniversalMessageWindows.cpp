/*
 * Points UniversalMessageHook at QtShowMessage, so universal messages appear in a Qt box.
 */
#include "core/gui/UniversalMessageWindows.h"

#include "core/UniversalMessage.h"
#include "core/gui/ShowMessageUniversal_Windows.h"

namespace chromlet {

void InstallUniversalMessageWindows() { UniversalMessageHook = &QtShowMessage; }

}  // namespace chromlet
