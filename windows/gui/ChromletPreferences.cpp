/*
 * Builds the preferences dialog in code, four tabs of named controls, and answers the program's
 * questions about them. The Add helpers put each control they make in the page's current column
 * and enter it in controls_ under its object name; the typed lookups, Checked and Index read it
 * back by that name. The controls themselves hold the settings, so an edit shows in the accessors
 * before OK. SaveToRegistry and LoadFromRegistry carry them to and from the settings, with the
 * password on its own path through the account password store.
 */
#include "windows/gui/ChromletPreferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "components/gui/RegistryConfigControls.h"
#include "components/gui/SettingsSelectors.h"
#include "components/gui/StyleGUI.h"
#include "connections/ChromletOnlineLUTStorage.h"
#include "core/RegistryConfig.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "lut/Lib3DLUT_OpenCL.h"
#include "platform/SettingsStore.h"
#include "platform/Translation.h"
#include "windows/gui/ChromletRadioGroup.h"
#include "windows/gui/ChromletRetranslate.h"

namespace chromlet {

namespace {

// The bare name goes to the calls that save and load all controls, while StoreOne, SavePassword
// and LoadPassword build the path "Software\Chromlet\" from it. They must all keep using this one
// constant, or single values would land apart from the rest.
constexpr const char* kKeyName = "Chromlet";
// LoadPassword may read this value as a fallback, and SavePassword deletes it.
constexpr const char* kPasswordValue = "PersonalAccountPassword";

QString T(const char* english) { return TrText(english); }

// For item lists whose words need translating. Lists of numbers, sizes and colour model names are
// passed to the helpers directly and stay the same in every language.
QStringList TList(std::initializer_list<const char*> items) {
  QStringList list;
  for (const char* i : items) list << T(i);
  return list;
}

// The page's two columns; controls go into the one chosen last.
QVBoxLayout* Column(QWidget* page) { return page->property("column").value<QVBoxLayout*>(); }

}  // namespace

// The pages are built first because the later steps work on their controls. Anything thrown on the
// way ends in a message instead of leaving the constructor, so the form object exists even when
// the building stopped halfway.
TChromletPreferencesForm::TChromletPreferencesForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  try {
    setObjectName(QStringLiteral("ChromletPreferencesForm"));
    setWindowTitle(T("Preferences"));
    auto* outer = new QVBoxLayout(this);
    PreferencesPageControl = new QTabWidget(this);
    PreferencesPageControl->setObjectName(QStringLiteral("PreferencesPageControl"));
    outer->addWidget(PreferencesPageControl);
    BuildGeneral();
    BuildIntegration();
    BuildLibRaw();
    BuildExpert();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKButton = new QPushButton(T("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    OKButton->setFixedWidth(90);
    Button2 = new QPushButton(T("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setFixedWidth(90);
    buttons->addWidget(OKButton);
    buttons->addWidget(Button2);
    outer->addLayout(buttons);
    connect(OKButton, &QPushButton::clicked, this, [this] {
      // Brings Connection up to date before the dialog closes, so a caller that sees the accepted
      // result can read it at once.
      UpdateConnectionKind();
      accept();
    });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // FormCreate's defaults beyond the controls.
    SaveLutSize = 64;
    UpdateConnectionKind();
    // The size is fixed before the centring below, which reads width() and height(). In an
    // available area of 1920x1040 at the origin the form goes to 530, 220.
    setFixedSize(860, 600);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    // This call and the next receive only the form, so they come last, when all pages and buttons
    // are in place.
    skin_ = ApplyOwnSkin(this, TStyleType::stBlack);
    RememberEnglishTexts(this);
  } catch (...) {
    ShowMessageProc("Exception in ChromletPreferencesForm.FormCreate");
  }
}

// Lays out a page as two equal columns and keeps their layouts as dynamic properties of the page.
// "column" is the one that Column() returns to the Add helpers; it starts as the left one. The
// tab's index follows the order of the calls: General 0, Integration 1, LibRaw 2, Expert 3. addTab
// gives the page to the tab widget, which then owns it.
QWidget* TChromletPreferencesForm::NewPage(const QString& name, const QString& caption) {
  auto* page = new QWidget;
  page->setObjectName(name);
  auto* grid = new QHBoxLayout(page);
  grid->setContentsMargins(10, 10, 10, 10);
  grid->setSpacing(18);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  left->setSpacing(5);
  right->setSpacing(5);
  grid->addLayout(left, 1);
  grid->addLayout(right, 1);
  page->setProperty("left", QVariant::fromValue(left));
  page->setProperty("right", QVariant::fromValue(right));
  page->setProperty("column", QVariant::fromValue(left));
  PreferencesPageControl->addTab(page, caption);
  return page;
}

// Takes "left" or "right". Another name would give an invalid property, and the next Add helper
// would get a null layout from Column().
static void UseColumn(QWidget* page, const char* which) { page->setProperty("column", page->property(which)); }

// The stretch at the bottom of each column pushes its controls to the top. Call it last on a page,
// since a control added afterwards would sit below the stretch.
static void EndColumns(QWidget* page) {
  page->property("left").value<QVBoxLayout*>()->addStretch(1);
  page->property("right").value<QVBoxLayout*>()->addStretch(1);
}

// The name serves both as the object name and as the key in controls_, so it must be unique over
// all pages; a second control with the same name would replace the first in the lookups. The state
// is set before the caller connects anything, so the defaults trigger no handlers. The page owns
// the control, and controls_ holds only a plain pointer.
QCheckBox* TChromletPreferencesForm::AddCheck(QWidget* page, const char* name, const char* caption, bool on) {
  auto* box = new QCheckBox(T(caption), page);
  box->setObjectName(QString::fromLatin1(name));
  box->setChecked(on);
  Column(page)->addWidget(box);
  controls_[name] = box;
  return box;
}

QComboBox* TChromletPreferencesForm::AddCombo(QWidget* page, const char* name, const char* label, const QStringList& items,
                                              int index) {
  auto* row = new QHBoxLayout;
  auto* caption = new QLabel(T(label), page);
  caption->setMinimumWidth(150);
  auto* combo = new QComboBox(page);
  combo->setObjectName(QString::fromLatin1(name));
  combo->addItems(items);
  // An index of -1 leaves the box with no choice. The call is needed for that too, because filling
  // an empty combo box selects its first item by itself.
  combo->setCurrentIndex(index);
  combo->setMinimumWidth(150);
  row->addWidget(caption);
  row->addWidget(combo, 1);
  Column(page)->addLayout(row);
  controls_[name] = combo;
  return combo;
}

TRadioGroupBox* TChromletPreferencesForm::AddRadio(QWidget* page, const char* name, const char* caption,
                                                   const QStringList& items, int index) {
  auto* group = new TRadioGroupBox(page);
  group->setObjectName(QString::fromLatin1(name));
  group->setTitle(T(caption));
  group->SetItems(items);
  group->SetItemIndex(index);
  Column(page)->addWidget(group);
  controls_[name] = group;
  return group;
}

// Makes a caption, a slider and a label that follows the slider's value. The label is entered in
// controls_ as well, under the name with ".value" added, so that it can be reached or hidden
// together with the slider.
QSlider* TChromletPreferencesForm::AddTrack(QWidget* page, const char* name, const char* label, int lo, int hi, int value) {
  auto* row = new QHBoxLayout;
  auto* caption = new QLabel(T(label), page);
  caption->setMinimumWidth(150);
  auto* track = new QSlider(Qt::Horizontal, page);
  track->setObjectName(QString::fromLatin1(name));
  // The range must come before the value. A new slider runs from 0 to 99, so a start value of 300
  // for a range of 60 to 600 would first be cut to 99.
  track->setRange(lo, hi);
  track->setValue(value);
  auto* shown = new QLabel(QString::number(value), page);
  shown->setMinimumWidth(28);
  connect(track, &QSlider::valueChanged, shown, [shown](int v) { shown->setText(QString::number(v)); });
  row->addWidget(caption);
  row->addWidget(track, 1);
  row->addWidget(shown);
  Column(page)->addLayout(row);
  controls_[name] = track;
  controls_[std::string(name) + ".value"] = shown;
  return track;
}

TKivSettingsDirectorySelector* TChromletPreferencesForm::AddFolder(QWidget* page, const char* name, const char* label) {
  // Without a caption text no label is made, and controls_ gets no ".label" entry for this name.
  if (label && *label) {
    auto* caption = new QLabel(T(label), page);
    Column(page)->addWidget(caption);
    controls_[std::string(name) + ".label"] = caption;
  }
  auto* folder = new TKivSettingsDirectorySelector(page);
  folder->setObjectName(QString::fromLatin1(name));
  folder->setMinimumHeight(24);
  Column(page)->addWidget(folder);
  controls_[name] = folder;
  return folder;
}

// Fills the first tab. Positions passed as defaults count from zero: 1 in the picker area list is
// "3x3", 8 in the grid list is "8C" and 10 in the colour model list is "HSPe". Inserting an item
// in the middle of a list shifts the meaning of its default and of the positions that Index hands
// out.
void TChromletPreferencesForm::BuildGeneral() {
  QWidget* p = NewPage(QStringLiteral("GeneralPreferencesSheet"), T("General"));
  QComboBox* language = AddCombo(p, "LanguageComboBox", "Language",
           TList({"Auto", "English", "French", "Italian", "Russian", "Spanish", "Simplified Chinese", "Traditional Chinese"}),
           -1);
  language->setToolTip(T("Interface language"));
  // The activated signal comes only from the user's choice, not from setCurrentIndex, so setting
  // the index in code does not call OnLanguageChange.
  connect(language, &QComboBox::activated, this, [this] {
    if (OnLanguageChange) OnLanguageChange();
  });
  AddRadio(p, "SaveToDirectoryMethodRadioGroup", " Save 3DLUT files to ",
           TList({"Same as Image folder", "Custom folder", "Last used folder"}), 2);
  AddFolder(p, "LutSaveDirectory", "");
  AddFolder(p, "FavoriteLUTFolderDirectorySelector", "Favorite LUT Folder");
  // Hidden, but still a live control: FavoriteLUTFolder(1) reads it and SetFavoriteLUTFolder(1,
  // ...) writes it.
  AddFolder(p, "FavoriteLUTFolder2DirectorySelector", "")->hide();
  AddCombo(p, "PickerAreaComboBox", "Color picker area", {"1x1", "3x3", "5x5", "7x7", "9x9", "11x11"}, 1)
      ->setToolTip(T("Area of sampling color from image in pixels"));
  AddCombo(p, "DefaultPickerModeComboBox", "Default picker mode",
           {"RGB 0..255", "RGB 0..100", "RGB Linear", "HSV", "HSL", "HSP", "LAB", "Lch", "MAB", "MXYe", "SXYe", "XYZ",
            "xyY", "YUV", "CMYK"},
           0)
      ->setToolTip(T("Color model used for numeric display of color"));
  AddCombo(p, "DefaultGridSizeComboBox", "Default grid size",
           {"4", "6", "8", "12", "16", "24", "32", "6C", "8C", "12C", "16C", "20C", "24C", "32C"}, 8)
      ->setToolTip(T("A/B color grid division"));
  AddCombo(p, "DefaultColorModelComboBox", "Default color model",
           {"LAB", "LABn", "LXY", "MXY", "MABe", "MXYe", "SXYe", "HSPn", "HSPne", "HSP", "HSPe", "HSP3", "HSP Itten",
            "YUV", "CMYK", "RGBW"},
           10)
      ->setToolTip(T("Color model to be used for A/B and C/L tools by default"));
  AddCombo(p, "DefaultSaveFormatComboBox", "Default Save type",
           TList({"3DL", "Cube", "Houdini LUT", "CSP", "Nucoda CMS", "PNG LUT", "ICC", "DNG Profile (DCP)"}), -1);
  QComboBox* size = AddCombo(p, "LUTSizeComboBox", "3DLUT Size",
                             {"8", "9", "16", "17", "20", "25", "27", "32", "33", "40", "64", "96"}, 5);
  size->setToolTip(T("Number of 3DLUT points. WARNING! High 3DLUT Sizes will severely affect the performance of the program!"));
  // Unlike activated, this signal also comes when the index is changed in code, so the warning
  // follows such changes too. Position 5, the default, is size 25. The handler needs
  // LutSizeWarningLabel, which is made just below, before anything can change the index.
  connect(size, &QComboBox::currentIndexChanged, this, [this] { LUTSizeComboBoxChange(); });
  LutSizeWarningLabel = new QLabel(T("Warning! High 3DLUT size will cause low performance!"), p);
  LutSizeWarningLabel->setObjectName(QStringLiteral("LutSizeWarningLabel"));
  LutSizeWarningLabel->setStyleSheet(QStringLiteral("color: #ff4040;"));
  LutSizeWarningLabel->setVisible(false);
  Column(p)->addWidget(LutSizeWarningLabel);
  AddCheck(p, "AlwaysSave64CheckBox", "Always save 3DLUT with size 64", true);
  UseColumn(p, "right");
  AddRadio(p, "JPEGQualityRadioGroup", " JPEG Save quality ",
           TList({"Normal (50)", "Good (75)", "Better (95)", "Superb (100)"}), 2)
      ->SetColumns(2);
  AddCheck(p, "SaveBackupFilesCheckBox", "Save Backup files", true);
  AddCheck(p, "AddPlusSymbolToImageFilenamesCheckBox", "Add + symbol to image filenames on saving", true);
  AddCombo(p, "CMSIntentComboBox", "CMS Intent", TList({"Perceptual", "Relative", "Saturation", "Absolute"}), 0);
  AddCheck(p, "ConfirmExitCheckBox", "Confirmation before closing", true)
      ->setToolTip(T("Show confirmation window before exiting the program"));
  AddCombo(p, "BackgroundColorComboBox", "Background Color",
           TList({"Black", "20% grey", "40% grey", "50% grey", "60% grey", "80% grey", "White"}), 0)
      ->setToolTip(T("Color of negative space around the image"));
  const auto borderPlanesClick = [this] {
    if (OnBorderColorPlanesClick) OnBorderColorPlanesClick();
  };
  connect(AddCheck(p, "BorderColorPlanesCheckBox", "Only Border Color Planes", false), &QCheckBox::clicked, this,
          borderPlanesClick);
  AddCheck(p, "SquareABCheckBox", "Square A/B grids", false);
  AddCombo(p, "CurvesAutoBWComboBox", "Curves Auto B/W", TList({"Luminance range", "Per-channel range"}), 0)
      ->setToolTip(T("Method of Black / White point calculation in curves Auto Black/White"));
  AddCombo(p, "CurvesDegradeComboBox", "De-grade points", {"5", "10", "15", "20", "40", "60"}, -1)
      ->setToolTip(T("Number of luminance levels to analyze during de-grade function in curves"));
  for (auto [name, caption] : std::initializer_list<std::pair<const char*, const char*>>{
           {"WarnAboutLogLoadingCheckBox", "Warn about Log decoding on image loading"},
           {"LoadLUTPresetsCheckBox", "Load 3DLUTs as presets when available"},
           {"AllowStatisticsCheckBox", "Enable usage statistics"}})
    connect(AddCheck(p, name, caption, true), &QCheckBox::clicked, this, borderPlanesClick);
  // Not shown to the user, yet present in controls_, so Checked still answers for it.
  AddCheck(p, "ClipToWhiteCheckBox", "Clip to white", false)->hide();
  EndColumns(p);
}

// Fills the second tab: the connection and its folder on the left; on the right profiles, OpenCL,
// what to save on close, and the account login with its status.
void TChromletPreferencesForm::BuildIntegration() {
  QWidget* p = NewPage(QStringLiteral("IntegrationTabSheet"), T("Integration"));
  TRadioGroupBox* connection =
      AddRadio(p, "MacPhotoshopRadioGroup", " Photoshop connection ",
               {"Adobe Photoshop CS6", "Adobe Photoshop CC", "Adobe Photoshop CC 2014", "Adobe Photoshop CC 2015",
                "Adobe Photoshop CC 2015.5", "Adobe Photoshop CC 2017", "Adobe Photoshop CC 2018",
                "Adobe Photoshop CC 2019", "Custom Adobe Photoshop", "Custom Adobe After Effects",
                "Phase One Capture One ICC", "MLVProducer"},
               -1);
  // The inserted entry shifts the twelve listed above by one, so the list has 13 items and index 3
  // is the third of those above. With the index set before the insertion, the position would be
  // counted in the shorter list.
  connection->InsertItem(0, T("Default"));
  connection->SetItemIndex(3);
  // A click first recomputes Connection and then the state of the folder row. UpdateEnabled writes
  // to PhotoshopPathLabel, which is created just below, so it must not run before that line.
  connection->OnClick = [this] {
    UpdateConnectionKind();
    UpdateEnabled();
  };
  PhotoshopPathLabel = new QLabel(T("Photoshop path:"), p);
  PhotoshopPathLabel->setObjectName(QStringLiteral("PhotoshopPathLabel"));
  Column(p)->addWidget(PhotoshopPathLabel);
  AddFolder(p, "CustomPhotoshopPathDirectorySelector", "");
  UseColumn(p, "right");
  AddCheck(p, "InputICCForCaptureOneCheckBox", "Load Input ICCs with Capture One Gamma", true);
  AddCheck(p, "DCPApplyHueSatCheckBox", "Apply Hue/Sat tables when loading DCP profiles", true);
  AddCheck(p, "OpenCLEnableCheckBox", "Enable OpenCL", false);
  OpenCLStatusLabel = new QLabel(T("OpenCL Status: None"), p);
  OpenCLStatusLabel->setObjectName(QStringLiteral("OpenCLStatusLabel"));
  Column(p)->addWidget(OpenCLStatusLabel);
  AddCheck(p, "SaveReferenceImageCheckBox", "Save Reference image on close", true);
  AddCheck(p, "SaveSwatchesOnCloseCheckBox", "Save Swatches on close", true);
  auto* passwordLabel = new QLabel(T("Personal account password"), p);
  passwordLabel->setObjectName(QStringLiteral("PersonalAccountPasswordLabel"));
  Column(p)->addWidget(passwordLabel);
  // This edit is not entered in controls_, so the lookups by name do not find it; SavePassword and
  // LoadPassword carry its text.
  PersonalAccountPasswordEdit = new QLineEdit(p);
  PersonalAccountPasswordEdit->setObjectName(QStringLiteral("PersonalAccountPasswordEdit"));
  PersonalAccountPasswordEdit->setEchoMode(QLineEdit::Password);
  PersonalAccountPasswordEdit->setProperty("NotStored", true);
  // The textEdited signal comes only from typing or other user edits. LoadPassword uses setText,
  // which does not raise the flag.
  connect(PersonalAccountPasswordEdit, &QLineEdit::textEdited, this, [this] { PasswordChanged = true; });
  auto* loginRow = new QHBoxLayout;
  loginRow->addWidget(PersonalAccountPasswordEdit, 1);
  PersonalAccountLoginButton = new QPushButton(T("Login"), p);
  PersonalAccountLoginButton->setObjectName(QStringLiteral("PersonalAccountLoginButton"));
  PersonalAccountLoginButton->setMinimumSize(90, 27);
  connect(PersonalAccountLoginButton, &QPushButton::clicked, this, [this] { PersonalAccountLoginButtonClick(); });
  loginRow->addWidget(PersonalAccountLoginButton);
  Column(p)->addLayout(loginRow);
  LoginStatusLabel = new QLabel(T("Login status: not logged in"), p);
  LoginStatusLabel->setObjectName(QStringLiteral("LoginStatusLabel"));
  Column(p)->addWidget(LoginStatusLabel);
  // A QLabel has no clicked signal, so eventFilter watches the mouse events of these two labels.
  for (QLabel* status : {OpenCLStatusLabel, LoginStatusLabel}) status->installEventFilter(this);
  EndColumns(p);
}

void TChromletPreferencesForm::BuildLibRaw() {
  QWidget* p = NewPage(QStringLiteral("LibRawTabSheet"), T("LibRaw"));
  // Passed by value to each handler, so it may outlive this method. It raises the flag only;
  // FormShow resets PasswordChanged but leaves this one standing.
  const auto changed = [this] { RawSettingsChanged = true; };
  AddRadio(p, "LibRawColorRadioGroup", " RAW Color space ",
           {"sRGB", "AdobeRGB", "ProPhoto", "RAW - sRGB", "RAW - AdobeRGB", "RAW - ProPhoto"}, 3)
      ->OnClick = changed;
  // The position of each item equals the number at the start of its text, so Index gives that
  // number directly: the default 3 is "3 - AHD". The denoise and highlight lists below follow the
  // same rule, and their items must stay in this order without gaps.
  QComboBox* demosaic = AddCombo(p, "LibrawDemosaicComboBox", "LibRaw demosaic",
                                 {"0 - linear", "1 - VNG", "2 - PPG", "3 - AHD", "4 - DCB",
                                  "5 - modified AHD (custom LibRaw needed)", "6 - AFD (5pass) (custom LibRawl needed)",
                                  "7 - VCD (custom LibRaw needed)", "8 - VCD+AHD (custom LibRaw needed)",
                                  "9 - LMMSE (custom LibRaw needed)", "10 - AMaZE (custom LibRaw needed)"},
                                 3);
  AddTrack(p, "LibRawAHDPassesTrackBar", "AHD Passes", 1, 10, 1);
  QComboBox* denoise = AddCombo(p, "LibrawDenoiseComboBox", "LibRaw denoise", {"0 - off", "1 - FBDD N1", "2 - FBDD N2"}, 0);
  QComboBox* highlights = AddCombo(p, "LibrawHighlightsComboBox", "LibRaw Highlight",
                                   {"0 - Clip", "1 - Unclip", "2 - Blend", "3 - Rebuild", "4 - Rebuild", "5 - Rebuild",
                                    "6 - Rebuild", "7 - Rebuild", "8 - Rebuild", "9 - Rebuild"},
                                   2);
  // Connected to activated, so that setting these boxes in code does not count as a change of the
  // RAW settings. The check boxes below use clicked for the same effect, since setChecked does not
  // send it.
  for (QComboBox* c : {demosaic, denoise, highlights}) connect(c, &QComboBox::activated, this, changed);
  UseColumn(p, "right");
  for (auto [name, caption, on] : std::initializer_list<std::tuple<const char*, const char*, bool>>{
           {"LoadWhiteBalanceFromRawCheckBox", "LibRaw: Load White balance from RAW files", true},
           {"LoadColorMatrixFromRawCheckBox", "LibRaw: Load Color matrix from RAW files", true},
           {"LibrawUniWBCheckBox", "LibRaw: Load in UniWB", false},
           {"LibrawChromaticAberrationsCheckBox", "LibRaw: Chromatic Aberrations correction (Custom LibRaw only)", false},
           {"LibRawLineNoiseReductionCheckBox", "LibRaw: Line noise (banding) reduction", false},
           {"LibRawDebandingCheckBox", "LibRaw: Debanding", false}})
    connect(AddCheck(p, name, caption, on), &QCheckBox::clicked, this, changed);
  AddCheck(p, "LibrawReloadRawCheckBox", "Reload RAW images after changing LibRaw settings", false);
  EndColumns(p);
}

void TChromletPreferencesForm::BuildExpert() {
  QWidget* p = NewPage(QStringLiteral("ExpertTabSheet"), T("Expert"));
  // The tab is addressed by its number, which holds only while this page is the fourth to be
  // built.
  PreferencesPageControl->setTabToolTip(3, T("Expert"));
  AddTrack(p, "LUTExtrapolationLimitTrackBar", "3DLUT Matching Extrapolation limit", 0, 10, 5);
  AddCheck(p, "ChartIgnoreLowSaturatedPatchesCheckBox", "Ignore low-saturated patches", true);
  // In a Qt caption a single & marks a shortcut letter; the doubled one shows as one &.
  AddCheck(p, "ChartBlackWhiteInterpolationCheckBox", "Chart Black && White Interpolation", true);
  AddCheck(p, "SaveAlphaChannelCheckBox", "Save Alpha channel to TIFF && PNG files", true);
  AddCheck(p, "OpenEXRinSRGBCheckBox", "Open EXR in sRGB profile", true);
  UseColumn(p, "right");
  QCheckBox* dontSave = AddCheck(p, "DontSavePresetsToLUTsCheckBox", "Don't save Preset into LUT files", false);
  DontSaveWarningLabel = new QLabel(T("Warning! You won't be able to edit LUT after saving!"), p);
  DontSaveWarningLabel->setObjectName(QStringLiteral("DontSaveWarningLabel"));
  DontSaveWarningLabel->setStyleSheet(QStringLiteral("color: #ff4040;"));
  DontSaveWarningLabel->setVisible(false);
  Column(p)->addWidget(DontSaveWarningLabel);
  QCheckBox* modal = AddCheck(p, "ModalPluginModeCheckBox", "Modal Plug-In mode", true);
  for (QCheckBox* c : {dontSave, modal})
    connect(c, &QCheckBox::toggled, this, [this] { DontSavePresetsToLUTsCheckBoxClick(); });
  AddCheck(p, "DisablePopupNotifiersCheckBox", "Disable Pop-Up Notifiers", false);
  AddCheck(p, "EnableAnalyzerWindowAutoResizeCheckBox", "Analyzer Window Auto Resize", true);
  // This hidden slider serves as storage for the thumbnail size, 300 at first, read and written
  // through LutManagerThumbnailSize and SetLutManagerThumbnailSize. Its value label, entered by
  // AddTrack, is hidden separately on the next line.
  AddTrack(p, "LutManagerThumbnailSizeTrackBar", "", 60, 600, 300)->hide();
  controls_["LutManagerThumbnailSizeTrackBar.value"]->hide();
  EndColumns(p);
}

// Gives null both for an unknown name and for a control of another type, so callers must check the
// result. The four lookups below work the same way with their own types.
QCheckBox* TChromletPreferencesForm::CheckBox(const std::string& name) const {
  const auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : qobject_cast<QCheckBox*>(it->second);
}
QComboBox* TChromletPreferencesForm::ComboBox(const std::string& name) const {
  const auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : qobject_cast<QComboBox*>(it->second);
}
TRadioGroupBox* TChromletPreferencesForm::RadioGroup(const std::string& name) const {
  const auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : qobject_cast<TRadioGroupBox*>(it->second);
}
QSlider* TChromletPreferencesForm::TrackBar(const std::string& name) const {
  const auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : qobject_cast<QSlider*>(it->second);
}
TKivSettingsDirectorySelector* TChromletPreferencesForm::DirectorySelector(const std::string& name) const {
  const auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : qobject_cast<TKivSettingsDirectorySelector*>(it->second);
}

// A name that is unknown or not a check box counts as unchecked, so a misspelt name gives false
// without any message.
bool TChromletPreferencesForm::Checked(const std::string& name) const {
  const QCheckBox* c = CheckBox(name);
  return c != nullptr && c->isChecked();
}

// Tries the three kinds in turn; a name belongs to one control, so at most one matches. For a
// slider the result is its value, not a position. A result of -1 means either that nothing was
// found or that nothing is chosen, as with a combo box built with index -1.
int32_t TChromletPreferencesForm::Index(const std::string& name) const {
  if (const QComboBox* c = ComboBox(name)) return c->currentIndex();
  if (const TRadioGroupBox* r = RadioGroup(name)) return r->ItemIndex();
  if (const QSlider* s = TrackBar(name)) return s->value();
  return -1;
}

// Connection is a cached copy, renewed in the constructor, on a click in the group, on OK, after
// loading and before the custom path is read. Code that changes the group in another way has to
// call this itself.
void TChromletPreferencesForm::UpdateConnectionKind() {
  const TRadioGroupBox* group = RadioGroup("MacPhotoshopRadioGroup");
  Connection = group ? ConnectionKindOf(group->ItemIndex(), group->ItemCount()) : TConnectionKind{};
}

// Renews Connection first, so the caller finds the kind and the path in step. Without a folder
// control the search gets an empty folder.
std::u16string TChromletPreferencesForm::CustomPhotoshopExePath() {
  UpdateConnectionKind();
  const TKivSettingsDirectorySelector* folder = DirectorySelector("CustomPhotoshopPathDirectorySelector");
  return CustomPhotoshopExePathIn(folder ? folder->Directory() : std::u16string());
}

// Translates the chosen position into a size; the position itself is not the number of points.
int32_t TChromletPreferencesForm::LutSize() const { return LutSizeOfItem(Index("LUTSizeComboBox")); }

// Takes a snapshot of the controls for the code that writes files. Several fields are positions
// rather than values: JPEGQuality is 2 for "Better (95)", not 95. The connection kind is worked
// out anew from the group, because a const method cannot call UpdateConnectionKind and Connection
// may lag behind the group.
TOutputPreferences TChromletPreferencesForm::OutputPreferences() const {
  TOutputPreferences o;
  o.SaveToDirectoryMethod = Index("SaveToDirectoryMethodRadioGroup");
  if (const TKivSettingsDirectorySelector* f = DirectorySelector("LutSaveDirectory")) o.LutSaveDirectory = f->Directory();
  o.DefaultSaveFormat = Index("DefaultSaveFormatComboBox");
  o.AlwaysSave64 = Checked("AlwaysSave64CheckBox");
  o.SaveLutSize = SaveLutSize;
  o.JPEGQuality = Index("JPEGQualityRadioGroup");
  o.SaveBackupFiles = Checked("SaveBackupFilesCheckBox");
  o.AddPlusSymbolToImageFilenames = Checked("AddPlusSymbolToImageFilenamesCheckBox");
  o.SaveAlphaChannel = Checked("SaveAlphaChannelCheckBox");
  const TRadioGroupBox* group = RadioGroup("MacPhotoshopRadioGroup");
  const TConnectionKind k = group ? ConnectionKindOf(group->ItemIndex(), group->ItemCount()) : TConnectionKind{};
  o.CustomAfterEffects = k.CustomAfterEffects;
  o.MLVProducerConnection = k.MLVProducerConnection;
  if (const TKivSettingsDirectorySelector* f = DirectorySelector("CustomPhotoshopPathDirectorySelector"))
    o.CustomPhotoshopExePath = CustomPhotoshopExePathIn(f->Directory());
  return o;
}

// The kinds are tested in a fixed order, so the first one that is set decides. Automation is the
// answer when none of the three is set.
TPhotoshopConnection TChromletPreferencesForm::PhotoshopConnection() const {
  const TRadioGroupBox* group = RadioGroup("MacPhotoshopRadioGroup");
  const TConnectionKind k = group ? ConnectionKindOf(group->ItemIndex(), group->ItemCount()) : TConnectionKind{};
  if (k.MLVProducerConnection) return TPhotoshopConnection::MLVProducer;
  if (k.CustomAfterEffects) return TPhotoshopConnection::CustomAfterEffects;
  if (k.CustomPhotoshop) return TPhotoshopConnection::CustomPhotoshop;
  return TPhotoshopConnection::Automation;
}

bool TChromletPreferencesForm::LoadLutsAsPresets() const { return Checked("LoadLUTPresetsCheckBox"); }

int32_t TChromletPreferencesForm::LutManagerThumbnailSize() const {
  // The lower bound also covers a missing slider: Index then gives -1 and the result is 60.
  return std::clamp(Index("LutManagerThumbnailSizeTrackBar"), 60, 600);
}

namespace {

// One value of the preferences' key, written as the whole save would write it.
void StoreOne(const std::function<void(TSettingsStore&)>& write) {
  // The write runs only when the key could be opened; otherwise the value is dropped without a
  // message and stays in its control alone.
  TSettingsStore key;
  if (key.OpenKey(std::string("Software\\") + kKeyName + "\\", true)) write(key);
}

// The position in this array is the index used by FavoriteLUTFolder and SetFavoriteLUTFolder. An
// index other than 1 leads to the first folder.
const char* const kFavoriteFolders[2] = {"FavoriteLUTFolderDirectorySelector", "FavoriteLUTFolder2DirectorySelector"};

}  // namespace

// Stores the new size at once, without saving the other controls, so edits still open in the
// dialog are not written along with it. The value is read back from the slider, which keeps both
// in step: a size of 1000 becomes 600 in the slider and in the settings.
void TChromletPreferencesForm::SetLutManagerThumbnailSize(int32_t size) {
  QSlider* track = TrackBar("LutManagerThumbnailSizeTrackBar");
  if (track == nullptr) return;
  track->setValue(std::clamp(size, 60, 600));
  const int32_t value = track->value();
  StoreOne([&](TSettingsStore& key) { key.WriteInteger(ControlValueName("LutManagerThumbnailSizeTrackBar"), value); });
}

std::u16string TChromletPreferencesForm::FavoriteLUTFolder(int index) const {
  const TKivSettingsDirectorySelector* f = DirectorySelector(kFavoriteFolders[index == 1 ? 1 : 0]);
  return f ? f->Directory() : std::u16string();
}

// Changes the control and then writes only this one value. ControlValueName gets the control's own
// name, so a renamed control must be renamed in kFavoriteFolders too.
void TChromletPreferencesForm::SetFavoriteLUTFolder(int index, const std::u16string& folder) {
  const char* name = kFavoriteFolders[index == 1 ? 1 : 0];
  TKivSettingsDirectorySelector* f = DirectorySelector(name);
  if (f == nullptr) return;
  f->SetDirectory(folder);
  StoreOne([&](TSettingsStore& key) { key.WriteString(ControlValueName(name), WideToUTF8(folder)); });
}

void TChromletPreferencesForm::SaveToRegistry() {
  SaveControlsToRegistry(this, kKeyName);
  SavePassword();
}

// After the values are in, the state derived from them is renewed: the connection kind and the two
// warnings. The folder row is left to UpdateEnabled, which FormShow calls when the dialog opens.
void TChromletPreferencesForm::LoadFromRegistry() {
  LoadControlsFromRegistry(this, kKeyName);
  LoadPassword();
  UpdateConnectionKind();
  LUTSizeComboBoxChange();
  DontSavePresetsToLUTsCheckBoxClick();
}

// Hands the password to the account store, or clears it there when the edit is empty, and then
// removes the old value from the settings. Exceptions end in a message, so a failure here does not
// break off the caller's save.
void TChromletPreferencesForm::SavePassword() {
  try {
    const std::string password = PersonalAccountPasswordEdit->text().toStdString();
    const bool kept = password.empty() ? TAccountPasswordStore::Clear() : TAccountPasswordStore::Store(password);
    // An empty password never counts as held in memory, even if clearing failed. Otherwise
    // LoadPassword would return early and skip its lookup from then on.
    passwordInMemoryOnly_ = !kept && !password.empty();
    // The message appears once for the life of the form, however often the preferences are saved.
    if (passwordInMemoryOnly_ && !reportedMemoryOnly_) {
      reportedMemoryOnly_ = true;
      ShowMessageProc(_("No Secret Service is running: the account password is kept for this session only."));
    }
    // A clear value of earlier versions goes whatever the service says: the edit still holds it.
    TSettingsStore key;
    if (key.OpenKey(std::string("Software\\") + kKeyName + "\\", true)) {
      if (key.ValueExists(kPasswordValue)) key.DeleteValue(kPasswordValue);
      key.CloseKey();
    }
    clearPasswordInSettings_ = false;
  } catch (...) {
    ShowMessageProc("Exception in TChromletPreferencesForm.SavePassword");
  }
}

// Looks in this order: the text already in the edit if the store could not keep it, then the
// store, then the old value in the settings. The last is read only when the store has nothing, so
// it cannot override a newer password. With no password found the edit becomes empty; after an
// exception it is emptied without a message.
void TChromletPreferencesForm::LoadPassword() {
  try {
    // This run's own value stands while the service cannot keep it.
    if (passwordInMemoryOnly_) return;
    std::optional<std::string> password = TAccountPasswordStore::Lookup();
    TSettingsStore key;
    if (key.OpenKey(std::string("Software\\") + kKeyName + "\\", false) && key.ValueExists(kPasswordValue)) {
      clearPasswordInSettings_ = true;
      if (!password)
        if (const auto clear = key.ReadString(kPasswordValue)) password = *clear;
    }
    PersonalAccountPasswordEdit->setText(QString::fromStdString(password.value_or(std::string())));
  } catch (...) {
    PersonalAccountPasswordEdit->clear();
  }
}

void TChromletPreferencesForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

// RetranslateTexts comes first, because the login status and the path caption depend on the
// current state and are then written again over whatever it has set.
void TChromletPreferencesForm::Retranslate() {
  RetranslateTexts(this);
  RefreshLoginStatus();
  UpdateEnabled();
}

// Reads the shared session and not the outcome of a login call, so the text is right after a
// login, a logout or a change made elsewhere, once this is called again.
void TChromletPreferencesForm::RefreshLoginStatus() {
  LoginStatusLabel->setText(LutStorageSession.empty() ? T("Login status: Not logged in") : T("Login status: Logged in"));
}

// An empty password means log out. Otherwise the text in the edit is used as it stands, before it
// has been saved. The status is renewed after either call.
void TChromletPreferencesForm::PersonalAccountLoginButtonClick() {
  try {
    const std::string password = PersonalAccountPasswordEdit->text().toStdString();
    if (password.empty())
      StorageLogout();
    else
      LutStorageLogin(LutStorageAccountEmail(), password, true);
    RefreshLoginStatus();
  } catch (...) {
    ShowMessageProc("Exception in TChromletPreferencesForm.PersonalAccountLoginButtonClick");
  }
}

void TChromletPreferencesForm::UpdateOpenCLStatus() {
  TOpenCLStatusInfo status;
  // With no source set, or when the source returns false, the label keeps its former text.
  if (OpenCLStatusSource && OpenCLStatusSource(status))
    OpenCLStatusLabel->setText(QString::fromStdString(OpenCLStatusText(status, OpenCLAvailable.load())));
}

// The error is reset before the status is read, so the label shows the state after the reset.
void TChromletPreferencesForm::OpenCLStatusLabelClick() {
  if (ResetOpenCLError) ResetOpenCLError();
  UpdateOpenCLStatus();
}

bool TChromletPreferencesForm::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == OpenCLStatusLabel || watched == LoginStatusLabel) && event->type() == QEvent::MouseButtonRelease) {
    OpenCLStatusLabelClick();
    // Returning true ends the handling here, so the label itself does not get the release event.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Runs on every show, because the same form can be opened again after its state has changed
// elsewhere. It goes back to the first tab and clears PasswordChanged, so the flag then tells of
// edits made since this opening.
void TChromletPreferencesForm::FormShow() {
  try {
    RefreshLoginStatus();
    UpdateOpenCLStatus();
    LUTSizeComboBoxChange();
    PreferencesPageControl->setCurrentIndex(0);
    UpdateEnabled();
    DontSavePresetsToLUTsCheckBoxClick();
    PasswordChanged = false;
  } catch (...) {
    ShowMessageProc("Exception in TChromletPreferencesForm.FormShow");
  }
}

// Both helper functions get the item count as well as the position, so pass the count of the group
// as it is now, 13 with the inserted first entry. The caption is translated here on every call,
// which is why Retranslate calls this method.
void TChromletPreferencesForm::UpdateEnabled() {
  const TRadioGroupBox* group = RadioGroup("MacPhotoshopRadioGroup");
  if (!group) return;
  const int i = group->ItemIndex(), n = group->ItemCount();
  const bool on = PhotoshopPathEnabled(i, n);
  if (TKivSettingsDirectorySelector* f = DirectorySelector("CustomPhotoshopPathDirectorySelector")) f->setEnabled(on);
  PhotoshopPathLabel->setEnabled(on);
  PhotoshopPathLabel->setText(T(PhotoshopPathCaption(i, n).c_str()));
}

void TChromletPreferencesForm::LUTSizeComboBoxChange() {
  LutSizeWarningLabel->setVisible(LutSizeWarningVisible(LutSize()));
}

void TChromletPreferencesForm::DontSavePresetsToLUTsCheckBoxClick() {
  DontSaveWarningLabel->setVisible(Checked("DontSavePresetsToLUTsCheckBox"));
}

}  // namespace chromlet
