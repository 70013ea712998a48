/*
 * Drives gradient matching from a row of sliders, a colour model choice and a reference menu.
 * Changing the reference or the model first rebuilds the analyzers from the owner's swatches and
 * then applies the matching; moving a slider only applies it again. Applying starts with a swatch
 * check whose text goes to the label, and a non-empty text stops the run. The counter reentry_
 * mutes the slider handlers while code sets several values at once, so one user action gives one
 * matching run.
 */
#include "windows/gui/ChromletGradientMatchingDialog.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QShowEvent>

#include <exception>

#include "colour/LibColorModels.h"
#include "colour/RGBLabXYZ.h"
#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/KivComboBox.h"
#include "components/gui/StyleGUI.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

constexpr int32_t kDialogWidth = 386, kDialogHeight = 333;

QString Tr(const char* text) { return QString::fromStdString(_(text)); }

// Without a hint the caption serves as the tooltip too, and both are translated. The height is
// fixed at 22 pixels, so only position and width vary between the buttons.
TGlyphSwitch* MakeSwitch(QWidget* parent, const char* name, const char* caption, TSwitchKind kind, int x, int y,
                         int w, const char* hint = nullptr) {
  auto* s = new TGlyphSwitch(parent);
  s->setObjectName(name);
  s->SetKind(kind);
  s->setGeometry(x, y, w, 22);
  s->SetCaption(UTF8ToWide(_(caption)));
  s->setToolTip(Tr(hint ? hint : caption));
  return s;
}

}  // namespace

// The handlers are attached after the initial values are set, so building the dialog starts no
// matching. The first run comes from FormShow.
TChromletGradientMatchingDlg::TChromletGradientMatchingDlg(TGradientDialogOwner* owner, QWidget* parent)
    : QDialog(parent), Owner(owner) {
  setObjectName("ChromletGradientMatchingDlg");
  setWindowTitle(Tr("Gradient Matching"));
  setFixedSize(kDialogWidth, kDialogHeight);
  StyleGui1 = new TStyleGui(this);
  StyleGui1->hide();
  const int x = 10, w = kDialogWidth - 20;
  ColorModelComboBox = new TKivComboBoxController(this);
  ColorModelComboBox->setObjectName("ColorModelComboBox");
  ColorModelComboBox->setGeometry(x, 10, 150, 22);
  ColorModelComboBox->SetCaption(UTF8ToWide(kGridColorModelCaptions));
  // The silent setter picks the starting model without reporting a change. OnChange is attached
  // further down as well.
  ColorModelComboBox->SetSelectorPositionSilent(10);
  ColorModelComboBox->setToolTip(Tr("Color model of the gradients and of the A/B grid"));
  GradientMatchingPopupMenuGlyphSwitch = MakeSwitch(this, "GradientMatchingPopupMenuGlyphSwitch", "Reference",
                                                    TSwitchKind::skButton, x + 160, 10, 110,
                                                    "Reference gradient: the global swatches or a skin-tone preset");
  GradientMatchingPopupMenu = new QMenu(this);
  int y = 44;
  // One slider is made for each entry of kGradientControls, in array order, so the gc constants
  // work as indexes into Sliders. Rows are 26 pixels apart from y = 44: the third slider sits at
  // 44 + 2 * 26 = 96.
  for (int32_t i = 0; i < kGradientControlCount; ++i) {
    const TMatchControl& c = kGradientControls[i];
    auto* s = new TGlyphScrollBarWithCaption(this);
    // Spaces and slashes are taken out of the caption to form the object name: a caption "A/B
    // Range" would give "ABRangeScrollBar". The untranslated caption is used, so the name does not
    // depend on the language.
    s->setObjectName(QString::fromLatin1(c.Caption).remove(' ').remove('/') + "ScrollBar");
    s->setGeometry(x, y, w, 17);
    // Loading is held on while the range and value are set, and released before the slider gets
    // its handler. The range comes first, so that the initial value is set against the slider's
    // own limits.
    s->Loading = true;
    s->SetMin(c.Min);
    s->SetMax(c.Max);
    s->SetValue(c.Initial);
    // The default value comes from Reset, which is a separate field from Initial; the two may
    // differ for a control.
    s->SetDefaultValue(c.Reset);
    s->SetCaption(UTF8ToWide(_(c.Caption)));
    s->setToolTip(Tr(c.Caption));
    s->Loading = false;
    s->OnChange = [this](TController*) {
      if (reentry_ == 0) ApplyGradientMatching();
    };
    Sliders[size_t(i)] = s;
    y += 26;
  }
  GradientMatchingErrorLabel = new QLabel(Tr("Ready"), this);
  GradientMatchingErrorLabel->setObjectName("GradientMatchingErrorLabel");
  GradientMatchingErrorLabel->setGeometry(x, y + 2, w, 40);
  GradientMatchingErrorLabel->setWordWrap(true);
  GradientMatchingErrorLabel->setStyleSheet("color: #FF4040");
  ShowEffectCheckBox = new TKivCheckBox(this);
  ShowEffectCheckBox->setObjectName("ShowEffectCheckBox");
  ShowEffectCheckBox->setGeometry(x, kDialogHeight - 64, 110, 22);
  ShowEffectCheckBox->SetCaption(UTF8ToWide(_("Show effect")));
  ShowEffectCheckBox->SetChecked(true);
  MatchCompareCheckBox = MakeSwitch(this, "MatchCompareCheckBox", "Compare", TSwitchKind::skTumbler, x + 120,
                                    kDialogHeight - 64, 90, "Compare Reference and Processed image");
  ColorMatchResetButton = MakeSwitch(this, "ColorMatchResetButton", "Reset", TSwitchKind::skButton, x,
                                     kDialogHeight - 32, 70);
  MatchingToZeroGlyphSwitch = MakeSwitch(this, "MatchingToZeroGlyphSwitch", "To zero", TSwitchKind::skButton, x + 78,
                                         kDialogHeight - 32, 70);
  MatchOKButton = MakeSwitch(this, "MatchOKButton", "OK", TSwitchKind::skButton, x + w - 156, kDialogHeight - 32, 74);
  MatchCancelButton =
      MakeSwitch(this, "MatchCancelButton", "Cancel", TSwitchKind::skButton, x + w - 74, kDialogHeight - 32, 74);

  Sliders[gcRGBCurves]->OnChange = [this](TController*) {
    if (reentry_ == 0) ApplyGradientMatching();
  };
  // A new model changes the space in which the gradients are analysed, so the analyzers must be
  // rebuilt before the matching is applied.
  ColorModelComboBox->OnChange = [this](TController*) {
    if (reentry_ > 0) return;
    if (Owner) Owner->SetMainColorModel(ColorModelComboBox->SelectorPosition());
    PrepareGradientAnalyzers();
    ApplyGradientMatching();
  };
  // Only variability and saturation go back to their reset values; the other sliders keep theirs.
  // With reentry_ raised, the two SetValue calls start no run of their own, and the single call at
  // the end covers both.
  ColorMatchResetButton->OnClick = [this](TController*) {
    ++reentry_;
    Sliders[gcVariability]->SetValue(kGradientControls[gcVariability].Reset);
    Sliders[gcSaturation]->SetValue(kGradientControls[gcSaturation].Reset);
    --reentry_;
    ApplyGradientMatching();
  };
  MatchingToZeroGlyphSwitch->OnClick = [this](TController*) {
    // The zeroing rule lives in ToZero, so the sliders are read into a settings value, changed
    // there and written back. Raising reentry_ around the loop avoids a matching run per slider
    // with half of the values still old.
    TGradientMatchSettings s = Settings();
    s.ToZero();
    ++reentry_;
    for (int32_t i = 0; i < kGradientControlCount; ++i) Sliders[size_t(i)]->SetValue(s.Values[i]);
    --reentry_;
    PrepareGradientAnalyzers();
    ApplyGradientMatching();
  };
  GradientMatchingPopupMenuGlyphSwitch->OnClick = [this](TController*) {
    // The menu opens at the button's lower left corner: the point (0, height) is in button
    // coordinates and popup needs screen coordinates.
    GradientMatchingPopupMenu->popup(GradientMatchingPopupMenuGlyphSwitch->mapToGlobal(
        QPoint(0, GradientMatchingPopupMenuGlyphSwitch->height())));
  };
  ShowEffectCheckBox->OnClick = [this](TController*) {
    // The sense is inverted: a checked box means the effect is visible, so the owner is told not
    // to show the picture before it.
    if (Owner) Owner->SetMainShowBefore(!ShowEffectCheckBox->Checked());
  };
  MatchCompareCheckBox->OnClick = [this](TController*) {
    if (Owner) Owner->SetMainShowReference(MatchCompareCheckBox->State());
  };
  MatchOKButton->OnClick = [this](TController*) { accept(); };
  MatchCancelButton->OnClick = [this](TController*) { reject(); };
  BuildPresetMenu();
  StyleGui1->SetStyleType(TStyleType::stBlack);
}

TChromletGradientMatchingDlg::~TChromletGradientMatchingDlg() = default;

void TChromletGradientMatchingDlg::BuildPresetMenu() {
  GradientMatchingPopupMenu->clear();
  // An action group is exclusive by default, so picking one reference clears the check mark of the
  // previous one.
  auto* group = new QActionGroup(GradientMatchingPopupMenu);
  QAction* source = GradientMatchingPopupMenu->addAction(Tr("Use Source as Reference"));
  source->setCheckable(true);
  group->addAction(source);
  connect(source, &QAction::triggered, this, [this, source] {
    if (!Owner) return;
    Owner->UseSourceAsReference();
    PrepareGradientAnalyzers();
    ApplyGradientMatching();
    source->setChecked(true);
  });
  // Without an owner the menu holds just the source entry, and its handler returns at once. The
  // preset handlers below need no owner test, because they are created only when there is one.
  if (!Owner) return;
  const std::vector<std::u16string> names = Owner->SkinPresetNames();
  for (size_t i = 0; i < names.size(); ++i) {
    QAction* a = GradientMatchingPopupMenu->addAction(QString::fromStdU16String(names[i]));
    a->setCheckable(true);
    group->addAction(a);
    // The captured i is the position in the name list read above and is passed back as the preset
    // index. FormShow rebuilds the menu, so the indexes follow the list as it is at each showing.
    connect(a, &QAction::triggered, this, [this, i] {
      Owner->LoadReferenceSkinPreset(int32_t(i));
      PrepareGradientAnalyzers();
      ApplyGradientMatching();
    });
  }
}

// Values are filled in the order of kGradientControls, matching Sliders, so both sides must keep
// the same order and count.
TGradientMatchSettings TChromletGradientMatchingDlg::Settings() const {
  TGradientMatchSettings s;
  for (int32_t i = 0; i < kGradientControlCount; ++i) s.Values[i] = Sliders[size_t(i)]->GetValue();
  s.ColorModel = ColorModelComboBox->SelectorPosition();
  return s;
}

// The main window and the colour model selection are brought in line with the combo box before any
// swatch is collected, so that the analysis runs in the chosen model. The local and global lists
// are temporary and are disposed once the analyzers have been prepared. A standard exception ends
// in a message instead of leaving the Qt event handler.
void TChromletGradientMatchingDlg::PrepareGradientAnalyzers() {
  if (!Owner) return;
  try {
    Owner->SetMainColorModel(ColorModelComboBox->SelectorPosition());
    SelectColorModel(uint8_t(ColorModelComboBox->SelectorPosition()));
    TImage128 local{}, global{};
    Owner->CollectSwatchColors(local, global);
    ::chromlet::PrepareGradientAnalyzers(Analyzer, local, global,
                                         [this](TImage128& colors) { Owner->MapColorsThroughStage1(colors); });
    local.Dispose();
    global.Dispose();
  } catch (const std::exception&) {
    ShowMessageProc("Exception in PrepareGradientAnalyzers");
  }
}

// An empty text is the sign of success. The label is written in both cases, so an old complaint
// disappears as soon as the swatches pass.
bool TChromletGradientMatchingDlg::CheckGradientSwatches() {
  const std::string text = ::chromlet::CheckGradientSwatches(Analyzer);
  GradientMatchingErrorLabel->setText(QString::fromStdString(text));
  return text.empty();
}

// The check runs before each matching, because the swatches may have changed since the last one.
// The global function of the same name does the work on the owner with a fresh copy of the
// settings.
void TChromletGradientMatchingDlg::ApplyGradientMatching() {
  if (!Owner || !CheckGradientSwatches()) return;
  ::chromlet::ApplyGradientMatching(*Owner, Analyzer, Settings());
}

void TChromletGradientMatchingDlg::showEvent(QShowEvent* event) {
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored. They are skipped, so the menu and analyzers are rebuilt only when the program shows
  // the dialog.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

// The order matters: applying needs analyzers prepared from the current swatches, which may have
// changed while the dialog was hidden.
void TChromletGradientMatchingDlg::FormShow() {
  BuildPresetMenu();
  PrepareGradientAnalyzers();
  ApplyGradientMatching();
}

}  // namespace chromlet
