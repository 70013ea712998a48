// The error box that the user can silence for the rest of the run with "Don't show me again.".
// The box is an installable procedure (console by default); the gui part installs a Qt dialog
// that shows on the main thread.
#pragma once

#include <string>

#include "core/ShowMessageUniversal.h"

namespace chromlet {

// Shows the box modally and returns the state of its "Don't show me again." check box.
using TErrorMessageDialogProc = bool (*)(const std::string& caption, const std::string& text);
extern TProcedureVariable<TErrorMessageDialogProc> ErrorMessageDialogProc;
bool ErrorMessageDialogConsole(const std::string& caption, const std::string& text);

// Nothing is shown once the user ticked the box.
void ShowErrorMessageDialog(const std::string& caption, const std::string& text);

bool ErrorMessagesSuppressed();
void ResetErrorMessageSuppression();  // tests

// The box's layout for a text: 145 + 12 x (line feeds) high, the check box at 119 + 12 x n.
struct TErrorDialogLayout {
  int Height;
  int CheckBoxLeft;
  int CheckBoxTop;
  int CheckBoxWidth;
};
TErrorDialogLayout ErrorDialogLayout(const std::string& text);

}  // namespace chromlet
