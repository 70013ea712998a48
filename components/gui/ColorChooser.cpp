/*
 * Asks the user for a colour through one replaceable function shared by the whole program.
 * ChooseColor calls the installed chooser if there is one and otherwise opens the Qt dialog.
 */
#include "components/gui/ColorChooser.h"

#include <QColorDialog>

#include "core/gui/Images_Qt.h"

namespace chromlet {

namespace {

TColorChooser& Installed() {
  // Built on first use, so installing a chooser during static initialisation works too.
  static TColorChooser chooser;
  return chooser;
}

bool ChooseWithDialog(QWidget* owner, TColor initial, TColor& chosen) {
  QColorDialog dialog(ColorToQColor(initial), owner);
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  // On cancel chosen is left as it was.
  if (dialog.exec() != QDialog::Accepted) return false;
  const QColor c = dialog.selectedColor();
  // Red goes in the lowest byte: red $12, green $34 and blue $56 give $00563412.
  chosen = TColor(c.red()) | (TColor(c.green()) << 8) | (TColor(c.blue()) << 16);
  return true;
}

}  // namespace

void InstallColorChooser(TColorChooser chooser) { Installed() = std::move(chooser); }

bool ChooseColor(QWidget* owner, TColor initial, TColor& chosen) {
  // An empty function tests as false, which is how installing none leads back to the dialog.
  if (const TColorChooser& chooser = Installed()) return chooser(owner, initial, chosen);
  return ChooseWithDialog(owner, initial, chosen);
}

}  // namespace chromlet
