/*
 * Stands in for a skin: its picture operations are empty and its two colours are fixed greys, so
 * controls can call it freely.
 */
#include "components/gui/GUISkinner.h"

namespace chromlet {

TGUISkinner::TGUISkinner(QWidget* parent) : QWidget(parent) {}

void TGUISkinner::SkinControl(QWidget*, bool, TColor) {}
void TGUISkinner::Subscribe(QWidget*) {}
void TGUISkinner::Unsubscribe(QWidget*) {}
QColor TGUISkinner::FocusColor() const { return QColor(0xA8, 0xA8, 0xA8); }
QColor TGUISkinner::HoverColor() const { return QColor(0x70, 0x70, 0x70); }

}  // namespace chromlet
