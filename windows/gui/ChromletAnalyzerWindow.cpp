/*
 * Builds and runs the floating analyzer tool window: display switches, mode and source selectors,
 * an options menu, the scope displays and a scrolling list of colour swatches. The controls hold
 * much of the state: CurrentOptions reads them back, PublishOptions hands the result to Options,
 * and callbacks ask the owner to calculate and redraw. Swatches carry the status "G" for global or
 * "L" for local; bulk edits work on TSwatchState copies or on the swatches_ list, and a change in
 * their number needs a layout afterwards. LayoutSwatches places the controls, and LayoutLock keeps
 * the resizes it causes from re-entering it.
 */
#include "windows/gui/ChromletAnalyzerWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "colour/RGBLabXYZ.h"
#include "components/gui/ColorChooser.h"
#include "components/gui/GSwitch.h"
#include "components/gui/KivColorWatch.h"
#include "components/gui/KivRadioGroup.h"
#include "components/gui/LabelBox.h"
#include "components/gui/StyleGUI.h"
#include "core/FileLists.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/gui/Images_Qt.h"
#include "core/gui/WindowHelpers_Qt.h"
#include "matching/LibACO.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

constexpr TColor kWindowBackground = 0x0B0B0B;
constexpr int32_t kRecentSwatchFiles = 10;
// Indexed by display number like kAnalyzerSwitchCaptions, so a new display needs its hint at the
// same position in both.
const char* const kSwitchHints[kAnalyzerDisplayCount] = {
    "Switch Histogram on/off",        "Switch Waveform on/off",          "Switch Vectorscope on/off",
    "Switch Averages on/off",         "Switch Color sort on/off",        "Switch Color circle on/off",
    "Switch 3DLUT curves analyzer on/off", "Switch 3DLUT statistics display on/off",
    "Switch Gradient Analyzer on/off", "Switch Color swatches on/off"};

QString Tr(const char* text) { return QString::fromStdString(_(text)); }

// Each entry is translated as a whole and ends with a newline, so a translation has to keep the
// backtick between its two parts.
std::u16string Items(std::initializer_list<const char*> items) {
  std::u16string out;
  for (const char* i : items) out += UTF8ToWide(_(i)) + u"\n";
  return out;
}

}  // namespace

TChromletAnalyzerForm::TChromletAnalyzerForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("ChromletAnalyzerForm");
  setWindowTitle(Tr("Analyzer"));
  setMinimumWidth(kAnalyzerMinWidth);
  setMaximumWidth(kAnalyzerMaxWidth);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ColorToQColor(kWindowBackground));
  setPalette(pal);
  try {
    StyleGui1 = new TStyleGui(this);
    StyleGui1->hide();
    for (int32_t i = 0; i < kAnalyzerDisplayCount; ++i) {
      auto* s = new TGlyphSwitch(this);
      s->setObjectName(QString::fromLatin1(kAnalyzerSwitchCaptions[i]) + "GlyphSwitch");
      s->SetKind(TSwitchKind::skTumbler);
      s->SetCaption(UTF8ToWide(kAnalyzerSwitchCaptions[i]));
      s->setToolTip(Tr(kSwitchHints[i]));
      // The display number is captured by value, as the loop variable is gone by the time of a
      // click.
      s->OnClick = [this, i](TController*) { SwitchClicked(i); };
      Switches[size_t(i)] = s;
    }
    AnalyzerPopupMenuGlyphSwitch = new TGlyphSwitch(this);
    AnalyzerPopupMenuGlyphSwitch->setObjectName("AnalyzerPopupMenuGlyphSwitch");
    AnalyzerPopupMenuGlyphSwitch->SetKind(TSwitchKind::skButton);
    AnalyzerPopupMenuGlyphSwitch->SetCaption(u"\u25BE");
    AnalyzerPopupMenuGlyphSwitch->setToolTip(Tr("Analyzer options"));
    AnalyzerPopupMenuGlyphSwitch->OnClick = [this](TController*) {
      AnalyzerPopupMenu->popup(AnalyzerPopupMenuGlyphSwitch->mapToGlobal(QPoint(0, 0)));
    };

    AnalyzerModeRadioGroup = new TKivRadioGroup(this);
    AnalyzerModeRadioGroup->setObjectName("AnalyzerModeRadioGroup");
    AnalyzerModeRadioGroup->SetColumns(3);
    AnalyzerModeRadioGroup->Items().SetTextStr(Items({"Full`Analyze full image",
                                                      "Inside`Analyze only the part of the image that is inside the mask",
                                                      "Outside`Analyze only the part of the image that is outside the mask"}));
    AnalyzerModeRadioGroup->SetItemIndex(0);
    AnalyzerModeRadioGroup->setGeometry(1, 2, 156, 22);
    AnalyzerSourceRadioGroup = new TKivRadioGroup(this);
    AnalyzerSourceRadioGroup->setObjectName("AnalyzerSourceRadioGroup");
    AnalyzerSourceRadioGroup->SetColumns(2);
    AnalyzerSourceRadioGroup->Items().SetTextStr(Items({"Work`Analyze source image", "Ref.`Analyze reference image"}));
    AnalyzerSourceRadioGroup->SetItemIndex(0);
    AnalyzerSourceRadioGroup->setGeometry(160, 2, 76, 22);
    // The handlers are attached after the initial item indexes are set, so setting those cannot
    // reach PublishOptions, which reads a menu that BuildMenu creates further down.
    for (TKivRadioGroup* g : {AnalyzerModeRadioGroup, AnalyzerSourceRadioGroup}) {
      g->SetColor(kSkinBackgroundColor);
      g->OnChange = [this](TController*) {
        PublishOptions();
        if (OnCalcAnalyzer) OnCalcAnalyzer(false);
        if (OnUpdateAnalyzerWindow) OnUpdateAnalyzerWindow();
      };
    }

    const char* names[kAnalyzerDisplayCount] = {"AnalyzerHistogramImage", "AnalyzerWaveformImage",
                                                "AnalyzerVectorscopeImage", "AnalyzerAveragesPanel",
                                                "AnalyzerColorSortImage", "AnalyzerColorCircleImage",
                                                "AnalyzerCurvesImage", "AnalyzerLutStatisticsPanel",
                                                "GradientAnalyzerPanel", nullptr};
    // The swatches have no entry here, since their display is the scroll area below. Averages, LUT
    // statistics and gradient are plain containers for child controls; the others are labels, so
    // that SetDisplayImage can give them a pixmap.
    for (int32_t i = 0; i < adSwatches; ++i) {
      QWidget* w = (i == adAverages || i == adLutStatistics || i == adGradient) ? new QWidget(this) : new QLabel(this);
      w->setObjectName(names[i]);
      if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setStyleSheet("background: #000000; border: 2px solid #303030");
      }
      w->hide();
      Displays[size_t(i)] = w;
    }
    const char* watchTitles[3] = {"Darkest", "Average", "Brightest"};
    for (int32_t k = 0; k < 3; ++k) {
      auto* watch = new TKivColorWatch(Displays[adAverages]);
      watch->setGeometry(0, k * 33, 246, 33);
      watch->SetTitle(_(watchTitles[k]));
      watch->SetShowSecondNumbers(false);
      AverageWatches[size_t(k)] = watch;
    }
    LutStatisticLabel = new QLabel(Tr("Maximum amplification: "), Displays[adLutStatistics]);
    LutStatisticLabel->setGeometry(6, 4, 400, 18);
    LutStatisticVariativityLabel = new QLabel(Tr("Variability:"), Displays[adLutStatistics]);
    LutStatisticVariativityLabel->setGeometry(6, 26, 400, 18);
    auto* gradientImage = new QLabel(Displays[adGradient]);
    gradientImage->setObjectName("GradientAnalyzerImage");
    gradientImage->setGeometry(0, 0, 256, 128);
    gradientImage->setStyleSheet("background: #000000");
    auto* gradientStats = new QLabel(Tr("Avg hue diff:"), Displays[adGradient]);
    gradientStats->setObjectName("GradientAnalyzerStatisticsLabel");
    gradientStats->setGeometry(4, 132, 250, 18);

    AnalyzerSwatchesPanel = new QScrollArea(this);
    AnalyzerSwatchesPanel->setObjectName("AnalyzerSwatchesPanel");
    AnalyzerSwatchesPanel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AnalyzerSwatchesPanel->setFrameShape(QFrame::NoFrame);
    // Made without a parent because QScrollArea::setWidget takes ownership of it.
    swatchHost_ = new QWidget;
    swatchHost_->setAutoFillBackground(true);
    QPalette sp = swatchHost_->palette();
    sp.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    swatchHost_->setPalette(sp);
    AnalyzerSwatchesPanel->setWidget(swatchHost_);
    AnalyzerSwatchesPanel->setWidgetResizable(false);
    NoSwatchesLabel = new QLabel(Tr("No color swatches"), swatchHost_);
    NoSwatchesLabel->setGeometry(8, 4, 240, 18);
    // The layout also runs on scrolling; when LayoutSwatches itself moves the scroll bar, its lock
    // turns this call into a no-op.
    connect(AnalyzerSwatchesPanel->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { LayoutSwatches(); });

    BuildMenu();
    // Set before the PublishOptions at the end, so the first published options already have the
    // histogram and the swatches on.
    Switches[adHistogram]->SetStateSilent(true);
    Switches[adSwatches]->SetStateSilent(true);
    StyleGui1->SetStyleType(TStyleType::stBlack);
    // The switches' captions are sized by the skin; the radio groups take a smaller font.
    QFont small = font();
    small.setPixelSize(11);
    AnalyzerModeRadioGroup->setFont(small);
    AnalyzerSourceRadioGroup->setFont(small);
    // The averages are measurements, not swatches: nothing to delete.
    for (TKivColorWatch* w : AverageWatches) {
      w->SetStatus("");
      w->DeleteBox()->hide();
    }
    resize(kAnalyzerMinWidth, 600);
    // Has to come after the switches, both radio groups and the menu exist, because CurrentOptions
    // reads them without null checks.
    PublishOptions();
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TChromletAnalyzerForm.FormCreate");
  }
}

TChromletAnalyzerForm::~TChromletAnalyzerForm() = default;

// Creates the options menu and the default question callbacks. The menu's actions are themselves
// the store of the options: CurrentOptions finds the histogram kinds by their data and the check
// items by their object names.
void TChromletAnalyzerForm::BuildMenu() {
  AnalyzerPopupMenu = new QMenu(this);
  auto* kinds = new QActionGroup(this);
  const char* histograms[5] = {"Histogram - RGB", "Histogram - Luminance", "Histogram - Saturation",
                               "Histogram - Saturation / Lum", "Histogram - Hue"};
  for (int32_t i = 0; i < 5; ++i) {
    QAction* a = AnalyzerPopupMenu->addAction(Tr(histograms[i]));
    a->setCheckable(true);
    a->setChecked(i == 0);
    // The histogram kinds are the entries added to this menu with valid data, which is how
    // CurrentOptions tells them from the rest. Data on another checkable entry would be taken for
    // a histogram kind.
    a->setData(i);
    // A QActionGroup is exclusive by default, so exactly one kind stays checked.
    kinds->addAction(a);
    connect(a, &QAction::triggered, this, [this] {
      PublishOptions();
      if (OnCalcAnalyzer) OnCalcAnalyzer(false);
      // Choosing a kind also turns a hidden histogram on. The state is set first, because
      // SwitchClicked reads it from the switch when it publishes and reports the change.
      if (!Switches[adHistogram]->State()) {
        Switches[adHistogram]->SetStateSilent(true);
        SwitchClicked(adHistogram);
      }
      if (OnUpdateAnalyzerWindow) OnUpdateAnalyzerWindow();
    });
  }
  AnalyzerPopupMenu->addSeparator();
  // The name is the key CurrentOptions compares with; renaming it in one place alone leaves the
  // option at its default without any error.
  auto check = [&](const char* name, const char* caption, bool checked) {
    QAction* a = AnalyzerPopupMenu->addAction(Tr(caption));
    a->setObjectName(name);
    a->setCheckable(true);
    a->setChecked(checked);
    connect(a, &QAction::triggered, this, [this] {
      PublishOptions();
      // The waveform option changes the height that the layout reserves, so the displays have to
      // be placed again before the redraw.
      LayoutSwatches();
      if (OnCalcAnalyzer) OnCalcAnalyzer(false);
      if (OnUpdateAnalyzerWindow) OnUpdateAnalyzerWindow();
    });
  };
  check("AnalyzerWaveformRGBParadex2", "Waveform / RGB Parade x2", false);
  check("ColorCirclePlane", "Color Circle / Color plane", true);
  check("VectorscopeYUVCube1", "Vectorscope YUV / Cube", false);
  check("CurvesGrayscaleOppositeColors", "Curves grayscale / opposite colors", false);
  check("CurvesLocktoNeutral", "Curves - lock to neutral", false);
  AnalyzerPopupMenu->addSeparator();
  // Adds a plain command that publishes nothing by itself; each function passed in does its own
  // refresh.
  auto command = [&](const char* name, const char* caption, std::function<void()> f) {
    QAction* a = AnalyzerPopupMenu->addAction(Tr(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, f);
    return a;
  };
  command("Addcustomcolortoswatches1", "Add custom color to swatches...", [this] {
    // The main window's colour dialog; a confirmed colour becomes a local swatch.
    TColor chosen = 0;
    if (ChooseColor(this, 0x808080, chosen)) {
      AddSwatch("L", chosen);
      SwatchesRefreshed();
    }
  });
  command("MenuClearallSwatches1", "Clear color swatches", [this] {
    ClearSwatches(false);
    SwatchesRefreshed();
  });
  command("MenuLoadcolorswatches1", "Load color swatches...", [this] {
    // The callback is looked up at the click, so one assigned after the menu was built is used. An
    // empty name, as from a cancelled dialog, ends the command.
    const std::u16string f = AskFileName ? AskFileName(false, u"*.aco|*.aco|*.*|*.*") : u"";
    if (!f.empty()) LoadSwatchesFile(f, true, false);
  });
  MenuLoadReferenceSkinTonePreset = AnalyzerPopupMenu->addMenu(Tr("Load Reference Skin Tone Preset"));
  MenuLoadReferenceSkinTonePreset->setObjectName("MenuLoadReferenceSkinTonePreset");
  command("MenuSavecolorswatches1", "Save color swatches...", [this] {
    const std::u16string f = AskFileName ? AskFileName(true, u"Color palette (*.aco)|*.aco|*.*|*.*") : u"";
    if (!f.empty()) SaveSwatchesFile(f, true, true, false);
  });
  command("MenuSaveOnlyReferenceColorSwatches", "Save only reference color swatches...", [this] {
    const std::u16string f = AskFileName ? AskFileName(true, u"Color palette (*.aco)|*.aco|*.*|*.*") : u"";
    if (!f.empty()) SaveSwatchesFile(f, false, true, false);
  });
  MenuAnalyzerRecentSwatchesfiles = AnalyzerPopupMenu->addMenu(Tr("Recent swatches files"));
  MenuAnalyzerRecentSwatchesfiles->setObjectName("MenuAnalyzerRecentSwatchesfiles");
  command("MenuSwapLocalandGlobalswatches", "Swap Local and Global swatches", [this] { SwapLocalAndGlobalSwatches(); });
  command("CopyLocaltoGlobalswatches1", "Copy Local to Global swatches", [this] { CopyLocalToGlobalSwatches(); });
  command("Sortswatchesbyluminance1", "Sort swatches by luminance", [this] { SortSwatchesByLuminance(); });
  command("Create3DHLSmaskfromLocalswatches1", "Create 3DHLS Mask from Local Swatches", [this] {
    if (OnCreate3DHLSMask) OnCreate3DHLSMask();
  });
  RebuildRecentMenu();

  // A callback that is already set is kept; the file dialogs are the fallback.
  if (!AskFileName)
    AskFileName = [this](bool save, const std::u16string& filter) {
      std::u16string text;
      return save ? NewSaveFileDialog(this, filter, u"", u"", 1, text) : NewOpenFileDialog(this, filter, u"");
    };
  if (!AskClearSwatches)
    AskClearSwatches = [this] {
      const auto answer = QMessageBox::question(
          this, Tr("Confirmation"),
          Tr("You have colors in your color swatches panel, and loading a new colors set. Do you want to clear your "
             "current colors list?"),
          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      // LoadSwatchesFile relies on these codes: 1 clears the present swatches, 0 keeps them and
      // appends, -1 abandons the load. Closing the box counts as Cancel.
      return answer == QMessageBox::Yes ? 1 : answer == QMessageBox::No ? 0 : -1;
    };
}

// Collects one snapshot from three places: the radio groups and switches, the menu's checked
// actions, and the scope fields of the form, of which VectorscopeSize and ScopeWidth are written
// by LayoutSwatches.
TAnalyzerOptions TChromletAnalyzerForm::CurrentOptions() const {
  TAnalyzerOptions o;
  o.Mode = AnalyzerModeRadioGroup->ItemIndex();
  o.Source = AnalyzerSourceRadioGroup->ItemIndex();
  for (QAction* a : AnalyzerPopupMenu->actions()) {
    // An action without data returns an invalid QVariant, so separators, check items and commands
    // are passed over here.
    if (a->data().isValid() && a->isChecked()) o.HistogramKind = a->data().toInt();
    const QString n = a->objectName();
    if (n == "AnalyzerWaveformRGBParadex2") o.WaveformDouble = a->isChecked();
    if (n == "ColorCirclePlane") o.ColorCirclePlane = a->isChecked();
    if (n == "VectorscopeYUVCube1") o.VectorscopeCube = a->isChecked();
    if (n == "CurvesGrayscaleOppositeColors") o.CurvesOppositeColors = a->isChecked();
    if (n == "CurvesLocktoNeutral") o.CurvesLockToNeutral = a->isChecked();
  }
  o.WaveformParade = WaveformParade;
  o.VectorscopeSideView = VectorscopeSideView;
  o.VectorscopeMagnify = VectorscopeMagnify;
  o.VectorscopeDrag = VectorscopeDrag;
  o.ColorCircleLevel = ColorCircleLevel;
  o.VectorscopeSize = VectorscopeSize;
  o.ScopeWidth = ScopeWidth;
  for (int32_t i = 0; i < kAnalyzerDisplayCount; ++i) o.On[size_t(i)] = Switches[size_t(i)]->State();
  return o;
}

void TChromletAnalyzerForm::PublishOptions() { Options.Publish(CurrentOptions()); }

// Expects the switch to have its new state already. The options go out first, so whoever is called
// afterwards finds the new state in Options.
void TChromletAnalyzerForm::SwitchClicked(int32_t display) {
  PublishOptions();
  if (OnViewItemChanged) OnViewItemChanged(TAnalyzerDisplay(display), Switches[size_t(display)]->State());
  LayoutSwatches();
  if (OnCalcAnalyzer) OnCalcAnalyzer(false);
  if (OnUpdateAnalyzerWindow) OnUpdateAnalyzerWindow();
}

void TChromletAnalyzerForm::SetDisplayImage(TAnalyzerDisplay display, const QImage& image) {
  // The gradient display is a container, so its picture goes to the label found by object name
  // inside it. Displays that are not labels ignore the image, since the cast gives null.
  QWidget* w = display == adGradient ? Displays[adGradient]->findChild<QLabel*>("GradientAnalyzerImage")
                                     : Displays[size_t(display)];
  if (auto* l = qobject_cast<QLabel*>(w)) l->setPixmap(QPixmap::fromImage(image));
}

// Gathers sizes, switch states and swatch counts, lets LayoutAnalyzer compute the rectangles, and
// applies them to the controls. The calculation does not touch widgets; the fields stored from it
// (TopOffset, VectorscopeSize, ScopeWidth, LayoutMaxHeight) serve later calls and CurrentOptions.
void TChromletAnalyzerForm::LayoutSwatches() {
  if (LayoutLock > 0) return;
  // Changing the height limits or the height of a visible window delivers resizeEvent at once, and
  // that calls this method again. The raised count makes the inner call return immediately.
  ++LayoutLock;
  try {
    TAnalyzerLayoutInput in;
    in.WindowWidth = width();
    in.ClientWidth = width();
    in.ClientHeight = height();
    int32_t desktop = DesktopHeight;
    // A positive DesktopHeight overrides the real screen; without a screen the height falls back
    // to 1080.
    if (desktop <= 0) desktop = screen() ? screen()->availableGeometry().height() : 1080;
    in.DesktopHeight = desktop;
    for (int32_t i = 0; i < kAnalyzerDisplayCount; ++i) in.On[size_t(i)] = Switches[size_t(i)]->State();
    // Read from the menu rather than from Options, so the height is right even if nothing has been
    // published since the change.
    in.WaveformHeight = CurrentOptions().WaveformDouble ? 513 : 201;
    // The conditional selects which counter is incremented: status "G" counts as global, any other
    // status as local.
    for (TKivColorWatch* s : swatches_) (s->Status() == "G" ? in.GlobalSwatches : in.LocalSwatches) += 1;
    in.AutoResize = AutoResize;
    in.AtMaximumHeight = AtMaximumHeight;
    const TAnalyzerLayout l = LayoutAnalyzer(in);
    // Stored before any widget is resized, so that the resizeEvent caused below already publishes
    // the new scope sizes.
    LastLayout = l;
    TopOffset = l.TopOffset;
    VectorscopeSize = l.VectorscopeSize;
    ScopeWidth = l.ScopeWidth;
    LayoutMaxHeight = l.LayoutMaxHeight;
    for (int32_t i = 0; i < kAnalyzerDisplayCount; ++i) {
      const TAnalyzerRect& r = l.Switches[size_t(i)];
      Switches[size_t(i)]->setGeometry(r.Left, r.Top, r.Width, r.Height);
    }
    const TAnalyzerRect& m = l.MenuButton;
    AnalyzerPopupMenuGlyphSwitch->setGeometry(m.Left, m.Top, m.Width, m.Height);
    for (int32_t i = 0; i < adSwatches; ++i) {
      const TAnalyzerRect& r = l.Displays[size_t(i)];
      // Hidden displays may come with an empty rectangle; the size is kept at 1 or more.
      Displays[size_t(i)]->setGeometry(r.Left, r.Top, std::max(r.Width, 1), std::max(r.Height, 1));
      Displays[size_t(i)]->setVisible(l.Visible[size_t(i)]);
    }
    const TAnalyzerRect& p = l.Displays[adSwatches];
    AnalyzerSwatchesPanel->setGeometry(p.Left, p.Top, p.Width, p.Height);
    AnalyzerSwatchesPanel->setVisible(l.Visible[adSwatches]);
    int32_t rows = 0;
    const std::vector<TSwatchState> states = SwatchStates();
    // The places follow the order of swatches_, one per swatch, and rows comes back with the row
    // count that sizes the scrolled host below.
    const std::vector<TAnalyzerRect> places = PlaceSwatches(states, p.Width, 0, rows);
    for (size_t i = 0; i < swatches_.size(); ++i)
      swatches_[i]->setGeometry(places[i].Left, places[i].Top, places[i].Width, places[i].Height);
    // A visible scroll bar takes 12 pixels from the host's width. The minimum height of 30 leaves
    // room for the "No color swatches" label, which ends at 4 + 18 = 22.
    swatchHost_->resize(p.Width - (AnalyzerSwatchesPanel->verticalScrollBar()->isVisible() ? 12 : 0),
                        std::max(rows * kSwatchRowStep + 2, 30));
    NoSwatchesLabel->setVisible(swatches_.empty());
    // The two limits are put in order in case the minimum exceeds the maximum: 700 and 600 give
    // the range 600 to 700.
    setMinimumHeight(std::min(l.MinHeight, l.MaxHeight));
    setMaximumHeight(std::max(l.MinHeight, l.MaxHeight));
    // Comes after the limits, because Qt clamps a resize to the minimum and maximum in force at
    // that moment.
    if (height() != l.ClientHeight) resize(width(), l.ClientHeight);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TChromletAnalyzerForm.LayoutSwatches");
  }
  // The exception handler above does not return, so the lock is also lowered after a failed
  // layout; a lock left raised would stop later layouts.
  --LayoutLock;
}

// Runs for resizes by the user and for those LayoutSwatches makes itself; a raised LayoutLock
// marks the second kind.
void TChromletAnalyzerForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Taken before the layout, which reads the flag and may move the maximum. With a maximum of 900
  // a height of 870 or more counts as full height. Resizes made by the layout leave the flag as
  // the user last set it.
  if (LayoutLock == 0) AtMaximumHeight = height() >= maximumHeight() - 30;
  LayoutSwatches();
  // Follows the layout because that call may have changed VectorscopeSize and ScopeWidth, which
  // are part of the options.
  PublishOptions();
  // A resize from within a layout asks for no calculation; whoever started that layout is left to
  // do so.
  if (LayoutLock == 0) {
    if (OnCalcAnalyzer) OnCalcAnalyzer(false);
    if (OnUpdateAnalyzerWindow) OnUpdateAnalyzerWindow();
  }
}

void TChromletAnalyzerForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  LayoutSwatches();
  // Delayed until the window is shown, so the preset folder is not searched while the form is
  // being constructed.
  BuildSkinSwatchMenus();
}

void TChromletAnalyzerForm::closeEvent(QCloseEvent* event) {
  if (OnClosed) OnClosed();
  QWidget::closeEvent(event);
}

bool TChromletAnalyzerForm::event(QEvent* event) {
  // OnColorWatchDelete posts this event to have the window laid out after the swatch's own handler
  // has returned.
  if (event->type() == kAnalyzerUpdateUIEvent) {
    UpdateUI();
    return true;
  }
  return QWidget::event(event);
}

// Unlike Refresh, this places the controls again first, as needed once swatches have gone.
void TChromletAnalyzerForm::UpdateUI() {
  LayoutSwatches();
  if (OnUpdateGradientAnalyzer) OnUpdateGradientAnalyzer();
  if (OnUpdateAnalyzerWindow) OnUpdateAnalyzerWindow();
}

void TChromletAnalyzerForm::Refresh() {
  if (OnUpdateGradientAnalyzer) OnUpdateGradientAnalyzer();
  if (OnUpdateAnalyzerWindow) OnUpdateAnalyzerWindow();
}

// The common ending of most swatch edits. The layout comes first, so that the callbacks find the
// controls in their final places; code adding several swatches calls it once after the last one.
void TChromletAnalyzerForm::SwatchesRefreshed() {
  LayoutSwatches();
  if (OnSwatchesChanged) OnSwatchesChanged();
  Refresh();
}

// ---- Swatches ----

TKivColorWatch* TChromletAnalyzerForm::AddSwatch(const std::string& status, TColor color) {
  // Appends to swatches_ without a layout, so the new control has no proper place until the caller
  // runs one. The host owns the control as its Qt parent; swatches_ just lists it.
  auto* w = new TKivColorWatch(swatchHost_);
  w->setCursor(Qt::SplitVCursor);
  w->SetReadoutMode(DefaultPickerMode);
  // Set before OnStatusChange is attached, so the initial status cannot start a full refresh for a
  // swatch that is not yet in the list.
  w->SetStatus(status);
  w->SetColor1(color);
  w->SetShowSecondColorPlate(status != "G");
  w->OnDeleteColorWatch = [this](TKivColorWatch* sender) {
    // With Ctrl held, the swatches after this one are deleted too.
    OnColorWatchDelete(sender, (QApplication::keyboardModifiers() & Qt::ControlModifier) != 0);
  };
  w->OnStatusChange = [this](TKivColorWatch* sender) {
    sender->SetShowSecondColorPlate(sender->Status() != "G");
    SwatchesRefreshed();
  };
  w->OnModeSwitch = [this](TKivColorWatch* sender) {
    // A mode switch stays with the one swatch unless Shift is held; then its readout mode and
    // delta display are copied to all swatches, itself included.
    if (!(QApplication::keyboardModifiers() & Qt::ShiftModifier)) return;
    for (TKivColorWatch* s : swatches_) {
      s->SetReadoutMode(sender->ReadoutMode());
      s->SetShowDeltas(sender->ShowDeltas());
    }
  };
  w->installEventFilter(this);
  // Qt sends mouse events to the child under the cursor, so a filter on the watch alone would miss
  // presses on its parts. Children created later are not covered.
  for (QWidget* child : w->findChildren<QWidget*>()) child->installEventFilter(this);
  swatches_.push_back(w);
  if (OnSwatchAdded) OnSwatchAdded(w);
  w->show();
  return w;
}

TKivColorWatch* TChromletAnalyzerForm::SwatchAt(int32_t index) const {
  return index >= 0 && index < SwatchCount() ? swatches_[size_t(index)] : nullptr;
}

// Compares addresses alone, so any widget may be passed in; eventFilter uses this to test each
// parent in turn.
int32_t TChromletAnalyzerForm::SwatchIndex(const QWidget* control) const {
  for (size_t i = 0; i < swatches_.size(); ++i)
    if (swatches_[i] == control) return int32_t(i);
  return -1;
}

// Returns copies in list order. Callers may add or remove swatches while working through the
// result.
std::vector<TSwatchState> TChromletAnalyzerForm::SwatchStates() const {
  std::vector<TSwatchState> out;
  for (TKivColorWatch* s : swatches_) out.push_back({s->Color1(), s->Color2(), s->Status() != "G", s->ReadoutMode()});
  return out;
}

// Makes the list match the states by reusing the existing controls and adding or dropping at the
// end. Values move between controls, the controls do not, so a drag in progress keeps the widget
// that received the mouse press.
void TChromletAnalyzerForm::SetSwatchStates(const std::vector<TSwatchState>& states) {
  while (swatches_.size() < states.size()) AddSwatch("L", 0);
  while (swatches_.size() > states.size()) {
    // Deletion waits for the event loop, since this can run inside an event of one of these
    // controls; hiding makes the swatch vanish at once.
    swatches_.back()->deleteLater();
    swatches_.back()->hide();
    swatches_.pop_back();
  }
  for (size_t i = 0; i < states.size(); ++i) {
    TKivColorWatch* w = swatches_[i];
    w->SetColor1(states[i].Color1);
    w->SetColor2(states[i].Color2);
    w->SetStatus(states[i].Local ? "L" : "G");
    w->SetShowSecondColorPlate(states[i].Local);
    w->SetReadoutMode(states[i].ReadoutMode);
  }
}

void TChromletAnalyzerForm::SwatchesToImage(TImage32& image, bool includeLocal, bool includeGlobal) const {
  // Releases the caller's old pixels before the image is overwritten.
  image.Dispose();
  // The global qualification is needed because the method of the same name hides the free
  // function.
  image = ::chromlet::SwatchesToImage(SwatchStates(), includeLocal, includeGlobal);
}

// Removes either all swatches or just those with status "G", and keeps the order of the rest. It
// does no layout, so callers follow it with SwatchesRefreshed.
void TChromletAnalyzerForm::ClearSwatches(bool onlyGlobal) {
  std::vector<TKivColorWatch*> kept;
  for (TKivColorWatch* s : swatches_) {
    if (!onlyGlobal || s->Status() == "G") {
      s->hide();
      s->deleteLater();
    } else {
      kept.push_back(s);
    }
  }
  swatches_ = kept;
}

// Reads the file completely before touching the list, so an unreadable file or a cancelled
// question leaves the swatches as they were. Returns true only when the swatches have been added.
bool TChromletAnalyzerForm::LoadSwatchesFile(const std::u16string& fileName, bool ask, bool asReference) {
  TImage32 image{};
  if (!LoadPaletteFile(fileName, image)) {
    image.Dispose();
    return false;
  }
  if (!swatches_.empty()) {
    // With ask false, or with no callback set, the answer is 1 and the old swatches are cleared
    // without a question.
    const int answer = ask && AskClearSwatches ? AskClearSwatches() : 1;
    if (answer < 0) {
      image.Dispose();
      return false;
    }
    // A reference load clears the global swatches alone and leaves the local ones in front of the
    // new entries.
    if (answer > 0) ClearSwatches(asReference);
  }
  // Whether a swatch is local or global comes from the file, not from asReference.
  for (const TSwatchState& s : SwatchesFromImage(image, DefaultPickerMode)) AddSwatch(s.Local ? "L" : "G", s.Color1);
  image.Dispose();
  AddRecent(fileName);
  SwatchesRefreshed();
  if (OnCalcAnalyzer) OnCalcAnalyzer(false);
  return true;
}

// The two flags choose which swatches go into the file. A failed write is reported with the file
// name and is not entered in the recent list.
bool TChromletAnalyzerForm::SaveSwatchesFile(const std::u16string& fileName, bool includeLocal, bool includeGlobal,
                                             bool deleteWhenEmpty) {
  TImage32 image = ::chromlet::SwatchesToImage(SwatchStates(), includeLocal, includeGlobal);
  // An image without data means that no swatch matched the flags. The file is then removed instead
  // of written, and the call counts as a success.
  if (!image.Data && deleteWhenEmpty) {
    std::remove(WideToUTF8(fileName).c_str());
    return true;
  }
  const bool ok = SavePaletteFile(fileName, image);
  image.Dispose();
  if (ok) {
    AddRecent(fileName);
  } else {
    ShowMessageProc(_("Failed to save color swatches to ") + WideToUTF8(fileName));
  }
  return ok;
}

// Moves a known name to the front instead of listing it twice: A, B, C becomes C, A, B when C is
// used again. Beyond kRecentSwatchFiles the oldest names drop off the end.
void TChromletAnalyzerForm::AddRecent(const std::u16string& fileName) {
  const int i = RecentSwatchFiles.IndexOf(fileName);
  if (i >= 0) RecentSwatchFiles.Delete(i);
  RecentSwatchFiles.Insert(0, fileName);
  while (RecentSwatchFiles.Count() > kRecentSwatchFiles) RecentSwatchFiles.Delete(RecentSwatchFiles.Count() - 1);
  RebuildRecentMenu();
}

void TChromletAnalyzerForm::RebuildRecentMenu() {
  MenuAnalyzerRecentSwatchesfiles->clear();
  for (int i = 0; i < RecentSwatchFiles.Count(); ++i) {
    const std::u16string name = RecentSwatchFiles.Get(i);
    QAction* a = MenuAnalyzerRecentSwatchesfiles->addAction(QString::fromStdU16String(name));
    // The name is captured by value, because loading reorders RecentSwatchFiles and an index would
    // then point to another file.
    connect(a, &QAction::triggered, this, [this, name] { LoadSwatchesFile(name, true, false); });
  }
  MenuAnalyzerRecentSwatchesfiles->setEnabled(RecentSwatchFiles.Count() > 0);
}

void TChromletAnalyzerForm::BuildSkinSwatchMenus() {
  // The folder is searched once per form; files put there later do not appear in this menu.
  if (skinMenusBuilt_) return;
  skinMenusBuilt_ = true;
  SkinPresetFolder = QCoreApplication::applicationDirPath().toStdU16String() + u"/Presets/Skin Swatches/";
  TWideStringList found;
  FindFilesW(SkinPresetFolder + u"*.aco", found, false, false);
  // Sorted before the menu is built, since the actions refer to presets by index and the order
  // must not change afterwards.
  found.Sort();
  SkinPresetFiles.Clear();
  for (int i = 0; i < found.Count(); ++i) {
    std::u16string name = found.Get(i);
    // Strips the folder when the search returned it, so the menu shows bare names and
    // LoadReferenceSkinPreset can put the folder in front again.
    if (name.rfind(SkinPresetFolder, 0) == 0) name = name.substr(SkinPresetFolder.size());
    SkinPresetFiles.Add(name);
  }
  MenuLoadReferenceSkinTonePreset->clear();
  for (int i = 0; i < SkinPresetFiles.Count(); ++i) {
    QAction* a = MenuLoadReferenceSkinTonePreset->addAction(QString::fromStdU16String(SkinPresetFiles.Get(i)));
    a->setData(i);
    connect(a, &QAction::triggered, this, [this, i] { LoadReferenceSkinPreset(i); });
  }
  MenuLoadReferenceSkinTonePreset->setEnabled(SkinPresetFiles.Count() > 0);
}

void TChromletAnalyzerForm::LoadReferenceSkinPreset(int32_t index) {
  // An index outside the list is ignored, so a call before the menus are built does nothing.
  if (index < 0 || index >= SkinPresetFiles.Count()) return;
  LoadSwatchesFile(SkinPresetFolder + SkinPresetFiles.Get(index), false, true);
}

// Works on a copy of the states and writes it back to the existing controls.
void TChromletAnalyzerForm::SwapLocalAndGlobalSwatches() {
  std::vector<TSwatchState> s = SwatchStates();
  SwapLocalAndGlobal(s);
  SetSwatchStates(s);
  SwatchesRefreshed();
}

void TChromletAnalyzerForm::CopyLocalToGlobalSwatches() {
  // SwatchStates returns a copy, so the swatches added here do not lengthen the loop. Just the
  // first colour is taken over, the originals stay, and a second call adds the copies again.
  for (const TSwatchState& s : SwatchStates())
    if (s.Local) AddSwatch("G", s.Color1);
  SwatchesRefreshed();
}

void TChromletAnalyzerForm::SortSwatchesByLuminance() {
  // The bubble sort of SortSwatchesByBrightness, on the controls: each exchange is a
  // SwapColorWatches of two neighbours, so plates, readout mode and status travel together.
  const int32_t count = SwatchCount();
  // Each pass carries the darkest remaining swatch up to position i: brightnesses 5, 3, 1 become
  // 1, 5, 3 and then 1, 3, 5. The strict comparison leaves equal swatches in their order, and with
  // fewer than two swatches no pass runs.
  for (int32_t i = 0; i < count - 1; ++i)
    for (int32_t j = count - 2; j >= i; --j)
      if (ColorPerceivedBrightness(swatches_[size_t(j) + 1]->Color1()) < ColorPerceivedBrightness(swatches_[size_t(j)]->Color1()))
        SwapColorWatches(swatches_[size_t(j)], swatches_[size_t(j) + 1]);
  // The statuses have moved between the controls, so the second plate is set again to match:
  // hidden for global, shown for local.
  for (TKivColorWatch* s : swatches_) s->SetShowSecondColorPlate(s->Status() != "G");
  if (OnUpdateAnalyzerWindow) OnUpdateAnalyzerWindow();
}

// Called from the swatch's own delete handler, so the control must outlive this call: it leaves
// the list at once but is destroyed later by the event loop. A swatch no longer in the list is
// ignored.
void TChromletAnalyzerForm::OnColorWatchDelete(TKivColorWatch* swatch, bool ctrl) {
  const int32_t index = SwatchIndex(swatch);
  if (index < 0) return;
  // Of five swatches, Ctrl on index 2 first removes 4 and 3 from the end and then 2 itself,
  // leaving 0 and 1.
  if (ctrl)
    while (SwatchCount() > index + 1) {
      swatches_.back()->hide();
      swatches_.back()->deleteLater();
      swatches_.pop_back();
    }
  swatches_.erase(swatches_.begin() + index);
  swatch->hide();
  swatch->deleteLater();
  // Posted rather than called, so the layout runs after the handler has finished. Qt takes
  // ownership of the event.
  QCoreApplication::postEvent(this, new QEvent(kAnalyzerUpdateUIEvent));
}

// Implements reordering by dragging: a press stores the index in DraggedSwatch, moves exchange
// states between the controls, and the release ends the drag with -1.
bool TChromletAnalyzerForm::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  TKivColorWatch* watch = nullptr;
  // Climbs from the widget that got the event to the swatch containing it. The cast is sound
  // because SwatchIndex finds nothing but members of swatches_.
  for (QWidget* w = widget; w && !watch; w = w->parentWidget())
    if (SwatchIndex(w) >= 0) watch = static_cast<TKivColorWatch*>(w);
  if (!watch) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonPress) {
    DraggedSwatch = SwatchIndex(watch);
  } else if (event->type() == QEvent::MouseButtonRelease) {
    DraggedSwatch = -1;
  } else if (event->type() == QEvent::MouseMove && DraggedSwatch >= 0) {
    // The position is relative to the widget first pressed, so it is mapped to the host, where the
    // swatch geometries are measured.
    const QPoint p = widget->mapTo(swatchHost_, static_cast<QMouseEvent*>(event)->position().toPoint());
    TKivColorWatch* d = SwatchAt(DraggedSwatch);
    if (!d) return false;
    // Uses the dragged swatch's own column and the cursor's height, so sideways movement has no
    // influence. When no swatch lies there, target stays -1.
    const QPoint probe(d->x() + 10, p.y());
    int32_t target = -1;
    for (size_t i = 0; i < swatches_.size(); ++i)
      if (swatches_[i]->geometry().contains(probe)) target = int32_t(i);
    std::vector<TSwatchState> s = SwatchStates();
    // The last argument is the cursor's distance from the top of the dragged swatch, negative
    // above it: a swatch at 66 with the cursor at 90 gives 24.
    const int32_t moved = DragSwatch(s, DraggedSwatch, target, p.y() - d->y());
    if (moved != DraggedSwatch) {
      SetSwatchStates(s);
      // The dragged colours now sit in another control, so the index has to follow them or the
      // next move would drag the neighbour.
      DraggedSwatch = moved;
      if (OnUpdateAnalyzerWindow) OnUpdateAnalyzerWindow();
    }
  }
  // The event is not consumed, so the swatch and its child controls still handle their own clicks.
  return false;
}

}  // namespace chromlet
