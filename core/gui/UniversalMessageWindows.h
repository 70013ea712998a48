// Installs the toolkit's modal message box as UniversalMessageHook (shown on the main thread).
#pragma once

namespace chromlet {

void InstallUniversalMessageWindows();

}  // namespace chromlet
