/*
 * Copies control states to and from one settings key by walking a window's direct children. The
 * object name of each control gives its value name, and its exact class decides which type is
 * written or read, so the branches for saving and loading must stay matched. Tab pages are walked
 * recursively into the same key, which means that two controls with the same value name on
 * different pages share one value. Errors are caught control by control, so that one bad value
 * doesn't stop the others.
 */
#include "components/gui/RegistryConfigControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QTabWidget>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <vector>

#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/SettingsSelectors.h"
#include "core/RegistryConfig.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "platform/SettingsStore.h"

namespace chromlet {

namespace {

template <class T>
T* Exactly(QWidget* w) {
  // Each class with Q_OBJECT has its own meta object, so comparing addresses tells a class from
  // its subclasses, which qobject_cast would accept too. Equality also proves that the static_cast
  // is valid.
  return w->metaObject() == &T::staticMetaObject ? static_cast<T*>(w) : nullptr;
}

// The dialogs' radio groups (windows/gui) are met by class name; they keep their ItemIndex.
bool IsRadioGroupBox(const QWidget* w) { return std::strcmp(w->metaObject()->className(), "chromlet::TRadioGroupBox") == 0; }

// A control that keeps its value elsewhere (the account password) says so.
bool NotStored(const QWidget* w) { return w->property("NotStored").toBool(); }

// Direct children in the order Qt holds them. Child dialogs and other top-level windows are left
// out, as their controls don't belong to this window's settings.
std::vector<QWidget*> ChildControls(QWidget* parent) {
  std::vector<QWidget*> children;
  for (QObject* child : parent->children())
    if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) children.push_back(w);
  return children;
}

// A page control is walked through its pages, each page as a sheet of its own.
std::vector<QWidget*> Sheets(QWidget* w) {
  std::vector<QWidget*> sheets;
  if (auto* tabs = Exactly<QTabWidget>(w))
    for (int i = 0; i < tabs->count(); ++i) sheets.push_back(tabs->widget(i));
  return sheets;
}

void SaveChildren(TSettingsStore& key, QWidget* parent, const std::string& keyName) {
  const std::vector<QWidget*> children = ChildControls(parent);
  for (size_t i = 0; i < children.size(); ++i) {
    QWidget* w = children[i];
    try {
      const std::string name = ControlValueName(w->objectName().toStdString());
      // The empty branch ends the chain for a control that must not be stored, while its tab pages
      // below are still visited.
      if (NotStored(w) || name.empty()) {
      } else if (IsRadioGroupBox(w)) {
        // A group with no selection has index −1 and is stored as 0, so loading it selects the
        // first item.
        key.WriteInteger(name, std::max(w->property("ItemIndex").toInt(), 0));
      } else if (auto* slider = Exactly<TGlyphScrollBarWithCaption>(w)) {
        key.WriteFloat(name, slider->SPosition());
      } else if (auto* combo = Exactly<QComboBox>(w)) {
        key.WriteInteger(name, std::max(combo->currentIndex(), 0));
      } else if (auto* edit = Exactly<QLineEdit>(w)) {
        key.WriteString(name, edit->text().toStdString());
      } else if (auto* track = Exactly<QSlider>(w)) {
        key.WriteInteger(name, track->value());
      } else if (auto* folder = Exactly<TKivSettingsDirectorySelector>(w)) {
        key.WriteString(name, WideToUTF8(folder->Directory()));
      } else if (auto* file = Exactly<TKivSettingsFileSelector>(w)) {
        key.WriteString(name, WideToUTF8(file->FileName()));
      } else if (auto* check = Exactly<QCheckBox>(w)) {
        key.WriteBool(name, check->isChecked());
      }
      // Just tab controls are descended into. A control inside a group box or another plain
      // container is not reached from here.
      for (QWidget* sheet : Sheets(w)) SaveChildren(key, sheet, keyName);
    } catch (...) {
      // The index is the position among this parent's children, so it starts again at 0 on each
      // tab page.
      ShowMessage(keyName + ": Exception in SaveControlsToRegistry Control=" + std::to_string(i));
    }
  }
}

void LoadChildren(const TSettingsStore& key, QWidget* parent, const std::string& keyName) {
  for (QWidget* w : ChildControls(parent)) {
    const std::string name = ControlValueName(w->objectName().toStdString());
    const auto failed = [&] { ShowMessage(keyName + ": Exception reading " + name + " from registry"); };
    try {
      // A value that was never saved is no failure: the control keeps the state it already has,
      // which serves as the default.
      const bool stored = !name.empty() && !NotStored(w) && key.ValueExists(name);
      if (stored) {
        if (IsRadioGroupBox(w)) {
          if (const auto v = key.ReadInteger(name))
            w->setProperty("ItemIndex", std::min(*v, w->property("ItemCount").toInt() - 1));
          else
            failed();
        } else if (auto* slider = Exactly<TGlyphScrollBarWithCaption>(w)) {
          if (const auto v = key.ReadFloat(name)) slider->SetSPosition(float(*v)); else failed();
        } else if (auto* combo = Exactly<QComboBox>(w)) {
          // The list may be shorter than when the index was saved: a stored 7 with five entries
          // selects entry 4. With an empty list the limit is −1, which means no selection. The
          // radio groups above are limited in the same way.
          if (const auto v = key.ReadInteger(name)) combo->setCurrentIndex(std::min(*v, combo->count() - 1)); else failed();
        } else if (auto* edit = Exactly<QLineEdit>(w)) {
          if (const auto v = key.ReadString(name)) edit->setText(QString::fromStdString(*v)); else failed();
        } else if (auto* track = Exactly<QSlider>(w)) {
          if (const auto v = key.ReadInteger(name)) track->setValue(*v); else failed();
        } else if (auto* folder = Exactly<TKivSettingsDirectorySelector>(w)) {
          if (const auto v = key.ReadString(name)) folder->SetDirectory(UTF8ToWide(*v)); else failed();
        } else if (auto* file = Exactly<TKivSettingsFileSelector>(w)) {
          if (const auto v = key.ReadString(name)) file->SetFileName(UTF8ToWide(*v)); else failed();
        } else if (auto* check = Exactly<QCheckBox>(w)) {
          // No signals are blocked during loading, so a box whose state changes emits toggled, and
          // slots connected before the load run in the middle of the walk.
          if (const auto v = key.ReadBool(name)) check->setChecked(*v); else failed();
        }
      }
    } catch (...) {
      failed();
    }
    // Outside the try block, so the pages are loaded even when reading the tab control's own value
    // failed.
    for (QWidget* sheet : Sheets(w)) LoadChildren(key, sheet, keyName);
  }
}

}  // namespace

void SaveControlsToRegistry(QWidget* parent, const std::string& keyName) {
  try {
    if (parent == nullptr) return;
    TSettingsStore key;
    // A key name of "Main" opens "Software\Main\"; loading builds the same path, so both sides
    // must be changed together.
    if (!key.OpenKey("Software\\" + keyName + "\\", true)) {
      ShowMessage(keyName + ": Exception in SaveControlsToRegistry.RegOpenKey");
      return;
    }
    SaveChildren(key, parent, keyName);
    // A failed close is told by the result and not by an exception, so it needs its own message.
    if (!key.CloseKey()) ShowMessage(keyName + ": Exception in SaveControlsToRegistry");
  } catch (...) {
    ShowMessage(keyName + ": Exception in SaveControlsToRegistry");
  }
}

void LoadControlsFromRegistry(QWidget* parent, const std::string& keyName) {
  try {
    if (parent == nullptr) return;
    TSettingsStore key;
    if (!key.OpenKey("Software\\" + keyName + "\\", true)) {
      ShowMessage(keyName + ": Exception in SaveControlsToRegistry");
      return;
    }
    LoadChildren(key, parent, keyName);
  } catch (...) {
    ShowMessage(keyName + ": Exception in SaveControlsToRegistry");
  }
}

}  // namespace chromlet
