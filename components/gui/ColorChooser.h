// The colour dialog of the colour plate and the colour watch, behind an installable chooser so
// that tests pick a colour without a window. The default is Qt's own QColorDialog (not the
// platform's), modal, under the skin's palette. Colours are TColor ($00BBGGRR). Main thread only.
#pragma once

#include <functional>

#include "core/Images.h"

class QWidget;

namespace chromlet {

// True and the chosen colour when the user accepts; false when the dialog is cancelled.
using TColorChooser = std::function<bool(QWidget* owner, TColor initial, TColor& chosen)>;

// None puts the QColorDialog back.
void InstallColorChooser(TColorChooser chooser);
bool ChooseColor(QWidget* owner, TColor initial, TColor& chosen);

}  // namespace chromlet
