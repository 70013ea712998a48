// Menu captions without hot-key markers, and the per-form hook several dialogs call while they
// are made or shown (it has nothing to do here).
#pragma once

#include <QString>

class QMenu;
class QWidget;

namespace chromlet {

// The caption without its hot-key markers: each "&" goes, "&&" stays as one "&".
QString StripHotkey(const QString& caption);
// Every direct item of the menu loses its markers (a literal "&" is kept, as Qt writes it:
// "&&"); deeper menus are not touched.
void RemoveMenuHotkeys(QMenu* menu);
void OSXCompatibilityFixForm(QWidget* form);

}  // namespace chromlet
