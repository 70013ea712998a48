/*
 * Switches the texts of an existing widget tree to another language by way of their English
 * originals. TrText records each translation it hands out in a shared table, RememberEnglishTexts
 * looks the shown texts up there and stores the English as dynamic properties on the widgets, and
 * RetranslateTexts translates those properties again. The remembering has to happen while the
 * widgets still show what TrText returned, since the shown text is the lookup key.
 */
#include "windows/gui/ChromletRetranslate.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QStringList>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>
#include <string>

#include "platform/Translation.h"

namespace chromlet {
namespace {

constexpr const char* kText = "chromletEnglishText";
constexpr const char* kTip = "chromletEnglishTip";
constexpr const char* kTitle = "chromletEnglishTitle";
constexpr const char* kItems = "chromletEnglishItems";
constexpr const char* kTabs = "chromletEnglishTabs";

// Translation -> English of every text given out by TrText.
QHash<QString, QString>& Origins() {
  static QHash<QString, QString> origins;
  return origins;
}

// Translates without recording in Origins; the widgets' properties already hold the English, so a
// later language change needs no new entry.
QString Tr(const QString& english) { return QString::fromStdString(_(english.toStdString())); }

// The English of a shown text, or nothing when it did not come from TrText.
QVariant EnglishOf(const QString& shown) {
  const auto found = Origins().constFind(shown);
  return found == Origins().constEnd() ? QVariant() : QVariant(*found);
}

QString TextOf(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  return {};
}

void SetTextOf(QWidget* w, const QString& text) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
  if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
}

// A text not found in the table sets no property, so Retranslate leaves that text alone.
void Remember(QWidget* w) {
  if (const QVariant e = EnglishOf(TextOf(w)); e.isValid()) w->setProperty(kText, e);
  if (const QVariant e = EnglishOf(w->toolTip()); e.isValid()) w->setProperty(kTip, e);
  if (w->isWindow())
    if (const QVariant e = EnglishOf(w->windowTitle()); e.isValid()) w->setProperty(kTitle, e);
  if (auto* g = qobject_cast<QGroupBox*>(w))
    if (const QVariant e = EnglishOf(g->title()); e.isValid()) w->setProperty(kTitle, e);
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    QStringList english;
    bool any = false;
    for (int i = 0; i < c->count(); ++i) {
      const QVariant e = EnglishOf(c->itemText(i));
      any = any || e.isValid();
      english << (e.isValid() ? e.toString() : QString());  // empty: not a translated item
    }
    if (any) w->setProperty(kItems, english);
  }
  if (auto* t = qobject_cast<QTabWidget*>(w)) {
    QStringList english;
    for (int i = 0; i < t->count(); ++i) english << EnglishOf(t->tabText(i)).toString();
    // An unknown caption gives an invalid QVariant, whose toString is empty; the entry still holds
    // its place, so list index and tab index stay in step.
    w->setProperty(kTabs, english);
  }
}

void Retranslate(QWidget* w) {
  if (const QVariant e = w->property(kText); e.isValid()) SetTextOf(w, Tr(e.toString()));
  if (const QVariant e = w->property(kTip); e.isValid()) w->setToolTip(Tr(e.toString()));
  if (const QVariant e = w->property(kTitle); e.isValid()) {
    // Group boxes and windows share the kTitle property, so the widget's type decides which setter
    // gets it.
    if (auto* g = qobject_cast<QGroupBox*>(w))
      g->setTitle(Tr(e.toString()));
    else
      w->setWindowTitle(Tr(e.toString()));
  }
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    const QStringList english = w->property(kItems).toStringList();
    // Bounded by both counts: items added after the texts were remembered have no entry and keep
    // their text.
    for (int i = 0; i < c->count() && i < english.size(); ++i)
      if (!english[i].isEmpty()) c->setItemText(i, Tr(english[i]));
  }
  if (auto* t = qobject_cast<QTabWidget*>(w)) {
    const QStringList english = w->property(kTabs).toStringList();
    for (int i = 0; i < t->count() && i < english.size(); ++i)
      if (!english[i].isEmpty()) t->setTabText(i, Tr(english[i]));
  }
}

}  // namespace

QString TrText(const char* english) {
  const QString shown = QString::fromStdString(_(english));
  Origins().insert(shown, QString::fromUtf8(english));
  return shown;
}

void RememberEnglishTexts(QWidget* root) {
  // findChildren returns descendants only, so the root is handled on its own.
  Remember(root);
  for (QWidget* w : root->findChildren<QWidget*>()) Remember(w);
}

void RetranslateTexts(QWidget* root) {
  Retranslate(root);
  for (QWidget* w : root->findChildren<QWidget*>()) Retranslate(w);
}

}  // namespace chromlet
