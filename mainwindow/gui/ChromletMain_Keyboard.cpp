// The main window's key preview: an application event filter that sees every key before the
// focused control, the shortcut test with the numpad normalised, and the effects of the key
// table (mainwindow/ChromletMain_Keyboard.h) on the window.
#include <cmath>
#include <fstream>

#include <QAbstractSpinBox>
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>

#include "components/gui/ImageWithZoom.h"
#include "components/gui/KivPanel.h"
#include "core/ShowMessageUniversal.h"
#include "components/gui/DisplacementGrid.h"
#include "components/gui/GSwitch.h"
#include "grading/models/DisplacementGridDots.h"
#include "components/gui/KivRadioGroup.h"
#include "core/UnicodeText.h"
#include "grading/Controller.h"
#include "mainwindow/ChromletMain_Chart.h"
#include "mainwindow/ChromletMain_Keyboard.h"
#include "mainwindow/gui/ChromletMain.h"

namespace chromlet {

namespace {

TKeyModifiers ModifiersOf(const QKeyEvent& e) {
  const Qt::KeyboardModifiers m = e.modifiers();
  return {bool(m & Qt::ShiftModifier), bool(m & Qt::ControlModifier), bool(m & Qt::AltModifier),
          bool(m & Qt::KeypadModifier)};
}

bool IsTextEdit(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

// The key as the layout's unshifted digit row knows it: with Shift an X server reports the
// shifted symbol ("*" for 8), while the page and step switches go by the digit key. X keycodes
// 10..18 are the physical keys 1..9.
int32_t KeyOf(const QKeyEvent& e) {
  const int32_t key = e.key();
  if (!(e.modifiers() & Qt::ShiftModifier) || (e.modifiers() & Qt::KeypadModifier) || (key >= '0' && key <= '9'))
    return key;
  const quint32 scan = e.nativeScanCode();
  if (QGuiApplication::platformName() == QLatin1String("xcb") && scan >= 10 && scan <= 18) return int32_t('1' + scan - 10);
  return key;
}

class TKeyPreview : public QObject {
 public:
  explicit TKeyPreview(TChromletMainForm& form) : QObject(&form), form_(form) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
    // Each key reaches the filter once per receiver: take it where it first lands in the form.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &form_;
    if (watched != target || target->window() != &form_) return false;
    auto& key = static_cast<QKeyEvent&>(*event);
    const bool textEdit = IsTextEdit(QApplication::focusWidget());
    if (type == QEvent::ShortcutOverride) return ShortcutOverride(key, textEdit);
    if (type == QEvent::KeyRelease) {
      if (key.key() == Qt::Key_Space && !key.isAutoRepeat()) form_.KeySpaceReleased();
      return false;
    }
    return form_.FormKeyDown(KeyOf(key), ModifiersOf(key), textEdit);
  }

 private:
  // The numpad keys the menus know as plain keys; none while a text edit has the focus.
  bool ShortcutOverride(QKeyEvent& key, bool textEdit) {
    if (textEdit) {
      key.accept();
      return false;
    }
    TKeyModifiers m = ModifiersOf(key);
    if (!m.Keypad) return false;
    int32_t code = key.key();
    NormalizeShortcutKey(code, m);
    if (m.Keypad) {
      // Qt would match the other numpad keys to the plain keys' shortcuts: they match none
      // and go on as key presses.
      key.accept();
      return false;
    }
    Qt::KeyboardModifiers mods;
    if (m.Shift) mods |= Qt::ShiftModifier;
    if (m.Ctrl) mods |= Qt::ControlModifier;
    if (m.Alt) mods |= Qt::AltModifier;
    const QKeySequence wanted(QKeyCombination(mods, Qt::Key(code)));
    if (form_.TriggerShortcut(wanted)) {
      key.accept();
      return true;
    }
    return false;
  }

  TChromletMainForm& form_;
};

}  // namespace

void TChromletMainForm::InstallKeyPreview() {
  if (keyPreview_ == nullptr) {
    keyPreview_ = new TKeyPreview(*this);
    qApp->installEventFilter(keyPreview_);
  }
  // Keys typed on the image view (ImageWithZoom1KeyDown): on the A/B page they go to the
  // current A/B grid, on the dot nearest the picked colour, so that the arrows move that dot.
  if (ImageWithZoom1 != nullptr && !ImageWithZoom1->OnKeyDown) {
    ImageWithZoom1->OnKeyDown = [this](TImageWithZoom*, QKeyEvent* event) {
      if (event->key() == Qt::Key_Shift || ABGridTabSheet == nullptr || !PageShown(ABGridTabSheet)) return;
      TDisplacementGridBox* box =
          (ActiveGridBox != nullptr && (ActiveGridBox == DisplacementGridBox1 || ActiveGridBox == DisplacementGridBox2))
              ? ActiveGridBox
              : DisplacementGridBox1;
      if (box == nullptr || box->EditedGrid() == nullptr) return;
      T2DEnvelopeDots& g = *box->EditedGrid();
      if (g.DotCount() <= 0) return;
      const int32_t px = int32_t(std::lround(PickerModelColor[0] * 10.0f));
      const int32_t py = int32_t(std::lround(PickerModelColor[1] * 10.0f));
      g.DeselectAll();
      int32_t best = 0;
      int64_t bestD = -1;
      for (int32_t k = 0; k < g.DotCount(); ++k) {
        const TDotPoint& d = g.DotAt(k);
        const int64_t dx = d.X - px, dy = d.Y - py, dist = dx * dx + dy * dy;
        if (bestD < 0 || dist < bestD) {
          bestD = dist;
          best = k;
        }
      }
      g.CurrentCol = best / g.Rows;
      g.CurrentRow = best % g.Rows;
      g.DotAt(best).Selected = 1;
      QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                     ushort(event->count()));
      QCoreApplication::sendEvent(box, &copy);
      event->accept();
    };
  }
}

bool TChromletMainForm::TriggerShortcut(const QKeySequence& keys) {
  // The visible page's popup menu first (A/B page: TransformPopupMenu, Tools: the External
  // LUT's), then the window's own items.
  std::vector<QMenu*> menus;
  for (const char* name : {"TransformPopupMenu", "ExternalLutPopupMenu"})
    if (QMenu* menu = Menu(name)) menus.push_back(menu);
  for (QMenu* menu : menus)
    for (QAction* a : menu->actions())
      if (a->isEnabled() && a->shortcut() == keys) {
        a->trigger();
        return true;
      }
  for (QAction* a : findChildren<QAction*>())
    if (a->isEnabled() && a->shortcut() == keys) {
      a->trigger();
      return true;
    }
  return false;
}

bool TChromletMainForm::FormKeyDown(int32_t key, const TKeyModifiers& modifiers, bool textEditFocused) {
  try {
    const TKeyDownEffects e =
        chromlet::FormKeyDown(key, modifiers, textEditFocused, ExperimentalMode, HiddenKeyCounter);
    if (e.Zoom != 0 && ImageWithZoom1 != nullptr) ImageWithZoom1->ZoomAt(-1, -1, e.Zoom);
    if (e.ToggleMaskPreview) {
      if (QAction* a = Action("Showmaskpreview1")) a->trigger();
      return true;
    }
    switch (e.Developer) {
      case TDeveloperAction::CountOnly: UpdateCaption(); break;
      case TDeveloperAction::ExperimentalOn:
        ExperimentalMode = true;
        State.UpdateLock = 0;
        ShowExperimentalItems();
        UpdateCaption();
        break;
      case TDeveloperAction::ExperimentalOnAndUpdate:
        ExperimentalMode = true;
        State.UpdateImage(true, false);
        UpdateCaption();
        break;
      case TDeveloperAction::ToggleExperimentalH: ExperimentalH = !ExperimentalH; break;
      case TDeveloperAction::ToggleChainEngine: ToggleChainEngine(); break;
      case TDeveloperAction::DeveloperDumps: DeveloperDumps(); break;
      case TDeveloperAction::ChartMeasurementExport: ChartMeasurementExport(); break;
      default: break;
    }
    if (e.UpdateCaptionAfterG) UpdateCaption();
    // Keys 1..7 are the page selector's items (Channels .. Mask), when the item has a caption.
    if (e.SelectPage > 0 && PagesRadioGroup != nullptr && !PageName(e.SelectPage - 1).empty()) {
      PagesRadioGroup->SetItemIndex(e.SelectPage - 1);  // a new item runs the selector's change
      ShowPage(e.SelectPage - 1);
    }
    if (e.TogglePage > 0 && PagesRadioGroup != nullptr && e.TogglePage - 1 < PagesRadioGroup->ButtonCount()) {
      const int32_t button = e.TogglePage - 1;
      // Setting the switch runs the group's switch handling, as a click on it does.
      PagesRadioGroup->SetSwitchState(button, !PagesRadioGroup->GetSwitchState(button));
    }
    if (e.ToggleExternalLut && ExternalLUTGlyphSwitch != nullptr) {
      ExternalLUTGlyphSwitch->SetState(!ExternalLUTGlyphSwitch->State());
      ExternalLUTGlyphSwitchClick();
    }
    if (e.ToggleMaster)
      if (auto* master = dynamic_cast<TGlyphSwitch*>(BoundControl("MasterGlyphSwitch"))) {
        master->SetState(!master->State());
        if (master->OnClick) master->OnClick(master);
      }
    if (e.Tool >= 0 && ToolsPanel != nullptr)
      if (auto* tools = ToolsPanel->window()->findChild<TKivRadioGroup*>(QStringLiteral("ToolKivRadioGroup"))) {
        tools->SetItemIndex(e.Tool);
        if (tools->OnChange) tools->OnChange(tools);
      }
    if (e.SpaceHeld && !SpaceHeld) {
      SpaceHeld = true;
      UpdateChartToolVisibility();
    }
    return e.Handled;
  } catch (...) {
    ShowMessageProc("Chromlet: Exception in FormKeyDown");
    return false;
  }
}

void TChromletMainForm::DeveloperDumps() {
  ShowMessage(GreyLightnessDump(MonitorProfile, ImageProfile));
  if (State.Controllers) ShowMessage(State.Controllers->DumpText());
  if (ChartTool) {
    const std::string corners = chromlet::ChartCornersText(ChartTool->Grid());
    if (QClipboard* clipboard = QGuiApplication::clipboard())
      clipboard->setText(QString::fromStdString(
          chromlet::ChartCommandLine(ChartTool->ChartType, ChartTool->MatchingMethod, corners, WideToUTF8(WorkingImageFileNameW))));
    const std::u16string kept = KeptFilesFolder();
    if (!kept.empty()) {
      QDir().mkpath(QString::fromStdU16String(kept));
      ChartTool->Table.SavePatchgrid(kept + u"ChartTable.txt",
                                     ImageProfileName.empty() ? std::string() : WideToUTF8(ImageProfileName));
    }
    ShowMessage(corners);
  }
}

bool TChromletMainForm::ChartMeasurementExport() {
  try {
    if (!ChartTool) return false;
    InitializeColorCheckerGrid();
    const std::u16string kept = KeptFilesFolder();
    const std::string file = kept.empty() ? std::string() : WideToUTF8(kept) + "CheckerMeasurements.txt";
    const int32_t prior = file.empty() ? 0 : chromlet::TextFileLineCount(file);
    TChartPairs pairs;
    if (!ChartPairsForMatching(pairs)) return false;
    const T2DEnvelopeDots& g = ChartTool->Grid();
    if (pairs.Source.Size < g.Cols * g.Rows || pairs.Source.Size <= 0) return false;
    const std::string text = chromlet::ChartMeasurementText(pairs.Source, pairs.Reference, prior,
                                                            ChartTool->ExposureShift, ChartTool->GammaKind);
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(text));
    if (!file.empty()) {
      QDir().mkpath(QString::fromStdU16String(kept));
      std::ofstream out(file, std::ios::binary | std::ios::app);
      out << text << '\n';
    }
    ShowMessage(text);
    return true;
  } catch (...) {
    ShowMessageProc("Chromlet: Exception in FormKeyDown");
    return false;
  }
}

void TChromletMainForm::KeySpaceReleased() {
  SpaceHeld = false;
  UpdateChartToolVisibility();
}

}  // namespace chromlet
