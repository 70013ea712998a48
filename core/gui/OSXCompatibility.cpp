#include "core/gui/OSXCompatibility.h"

#include <QAction>
#include <QMenu>

namespace chromlet {

QString StripHotkey(const QString& caption) {
  QString out;
  out.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] != QLatin1Char('&')) {
      out += caption[i];
    } else if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
      out += QLatin1Char('&');
      ++i;
    }
  }
  return out;
}

void RemoveMenuHotkeys(QMenu* menu) {
  if (menu == nullptr) return;
  // Qt reads "&" in a caption as a marker again: a literal one is written "&&".
  for (QAction* item : menu->actions()) item->setText(StripHotkey(item->text()).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

void OSXCompatibilityFixForm(QWidget*) {}

}  // namespace chromlet
