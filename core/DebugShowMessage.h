// The thread-safe message box and the pending-message buffer that carries texts from worker
// threads to the main thread. The engine only appends and forwards; the gui part installs the
// hand-over to the main thread.
#pragma once

#include <string>

namespace chromlet {

void ShowMessageThreadSafe(const std::string& text);
void ShowErrorAccumulated(const std::string& text);

}  // namespace chromlet
