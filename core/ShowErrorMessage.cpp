/*
 * Passes error texts to the installed dialog procedure until one call returns true, which sets a
 * flag that silences later calls until it is reset.
 */
#include "core/ShowErrorMessage.h"

#include <algorithm>
#include <atomic>

namespace chromlet {

// Without an interface the text goes to the toolkit-box channel (console, or a test's capture).
bool ErrorMessageDialogConsole(const std::string& /*caption*/, const std::string& text) {
  ShowMessage(text);
  return false;
}

// Constant initialization puts the default in place before any dynamic initializer runs, so it
// cannot overwrite a procedure installed by one.
constinit TProcedureVariable<TErrorMessageDialogProc> ErrorMessageDialogProc{&ErrorMessageDialogConsole};

namespace {
std::atomic<bool> gSuppressed{false};
}

void ShowErrorMessageDialog(const std::string& caption, const std::string& text) {
  if (gSuppressed) return;
  // Read once, so the null test and the call use the same procedure.
  const TErrorMessageDialogProc dialog = ErrorMessageDialogProc;
  if (dialog != nullptr && dialog(caption, text)) gSuppressed = true;
}

bool ErrorMessagesSuppressed() { return gSuppressed; }
void ResetErrorMessageSuppression() { gSuppressed = false; }

TErrorDialogLayout ErrorDialogLayout(const std::string& text) {
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  // Two line feeds give height 169 and check box top 143.
  return {145 + 12 * lines, 8, 119 + 12 * lines, 200};
}

}  // namespace chromlet
