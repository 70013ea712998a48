// The main window's shell: its layout, the menu bar, the caption, the resize rules, the timer,
// the language switch, the window commands, and the settings and command-line parts the
// start-up needs.
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <FreeImage.h>
#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <set>

#include "components/gui/ChromletAbout.h"
#include "components/gui/ChromletHistory.h"
#include "components/gui/KivPanel.h"
#include "components/gui/QuickStartTip.h"
#include "components/gui/KivRadioGroup.h"
#include "components/gui/StyleGUI.h"
#include "core/DebugLog.h"
#include "core/Images_FreeImage.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/Images_LibRaw.h"
#include "core/gui/ChromletWhatsNew.h"
#include "grading/LUTProcessing_EffectChain.h"
#include "mainwindow/gui/ChromletMain.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// Builds the main window's widgets and menus and then keeps them in step with resizing, language,
// timer ticks and menu commands. BuildMenus turns a table of entries into Qt actions and registers
// them by name; after that the code reaches an item through Action or Menu, which give null for an
// unknown name. FormResize is the one place that places the tools side, called from the window,
// the tools panel and the splitter, and it holds back part of its work until the window has been
// shown. State.FormShown and State.UpdateLock gate the work that must not run too early or in the
// middle of another update.
void Debug(const std::string& text, int delta = 0) {
  if (DebugMode) DebugLogAdd(text, delta);
}

QString Q8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The three colour bytes are equal, so the value is the same grey in either byte order.
constexpr TColor kWindowColor = 0x0B0B0B;
// Also the floor in FormResize: however narrow the window gets, the tools panel is not made
// smaller than this.
constexpr int kToolsPanelMinWidth = 520;
constexpr int kToolsPanelMaxWidth = 1200;
constexpr int kToolsPanelMinHeight = 500;
constexpr int kImageLeastWidth = 150;  // what the image keeps when the window narrows
// Used for the handle itself and for the pane widths worked out in FormResize, which must agree.
constexpr int kSplitterWidth = 5;
constexpr int kTimerPeriodMs = 1000;
// The window manager sends no end-of-move message: the move or size counts as ended when
// nothing moved for this long.
constexpr int kEndOfMoveMs = 300;

// One menu item: a caption (nullptr: a separator), shortcut keys in Qt's portable text, and
// sub-items for a submenu.
struct TMenuEntry {
  // The key in the action and menu maps and the Qt object name. It must be unique, as a second
  // entry with the same name would replace the first in the maps.
  const char* Name;
  // The English text, which is also the key for the translation.
  const char* Caption;
  const char* Keys = "";
  // An entry with items becomes a submenu, and BuildMenus calls itself for them.
  std::vector<TMenuEntry> Items = {};
  bool Checkable = false;
  bool Checked = false;
};

// The null caption marks the separator. Its empty name never gets into the maps, because
// BuildMenus moves on to the next entry before registering.
TMenuEntry Sep() { return {"", nullptr}; }
// A checkable item; the last argument is its state at the start.
TMenuEntry Check(const char* name, const char* caption, const char* keys = "", bool checked = false) {
  return {name, caption, keys, {}, true, checked};
}

// The items this window answers itself; every other item belongs to a later tool and stays
// disabled until it arrives.
const std::set<std::string>& HandledHere() {
  // Built on the first call and kept. The names are compared exactly with those in the menu table,
  // so a misspelt one leaves its item disabled.
  static const std::set<std::string> names = {"MenuExit", "Nextwindow1", "Visitsite1"};
  return names;
}

// The whole menu bar as data, in display order. The table holds captions, keys and initial checks;
// what an item does is connected at the end of BuildMenus. Captions are plain English here and are
// translated when the menus are filled. The leading spaces in some captions indent an item under
// the one it belongs to.
std::vector<TMenuEntry> MenuBarEntries() {
  // Prepared apart from the big table, which uses it as the items of the separate channels
  // submenu. The RGB composite is the one that starts checked.
  const std::vector<TMenuEntry> channels = {
      Check("Showclipwarnings2", "Show clip warnings"),
      Check("SingleChannelRGB", "RGB Composite", "Ctrl+2", true),
      Check("SingleChannelRed", "Red", "Ctrl+3"),
      Check("SingleChannelGreen", "Green", "Ctrl+4"),
      Check("SingleChannelBlue", "Blue", "Ctrl+5"),
      Check("SingleChannelAlpha", "Alpha channel", "Ctrl+6"),
      Check("SingleChannelGrayscale", "Grayscale", "Ctrl+7"),
      Check("SingleChannelBlacksWhites", "Blacks / Whites", "Ctrl+8"),
      Check("SingleChannelFalseColors", "False colors", "Ctrl+9"),
      Check("SingleChannelCMYKBlack", "CMYK Black", "Ctrl+Shift+9"),
  };
  return {
      {"MenuFile", "File", "",
       {
           {"MenuFileOpen1", "Open image...", "Ctrl+O"},
           {"MenuFileRecentImages", "Recent images"},
           {"Loadnextimageinfolder1", "Load next image in folder", "Alt+Right"},
           {"Loadpreviousimageinfolder1", "Load previous image in folder", "Alt+Left"},
           {"Loadreferenceimage1", "Load reference image", "Ctrl+Shift+R"},
           {"Loadnextreferenceimageinfolder1", "Load next reference image in folder", "Shift+Alt+Right"},
           {"Loadpreviousreferenceimageinfolder1", "Load previous reference image in folder", "Shift+Alt+Left"},
           {"SaveImage1", "Save Image", "Ctrl+S"},
           {"SaveImageas1", "Save Image as...", "Ctrl+Shift+S"},
           {"FileInformation1", "File Information...", "Ctrl+Alt+I"},
           {"MenuFileBatchprocessing", "Batch processing...", "Ctrl+B"},
           Sep(),
           {"MenuFileNew1", "New preset (Reset all)", "Ctrl+N"},
           {"MenuFileLoadPreset1", "Load preset...", "Ctrl+Alt+O"},
           {"MenuFileRecentPresets", "Recent presets"},
           {"MenuFileSavePresetAs1", "Save preset as...", "Ctrl+Alt+S"},
           {"MenuFileImport", "Import", "",
            {{"ImportimagefromPhotoshop1", "Import image from Photoshop", "Ctrl+I"},
             {"ImportimagefromHuepad1", "Import image from Huepad"},
             {"Importcurvesfromfile1", "Import curves from file...", "Ctrl+G"}}},
           {"Import3DLFileexperimental1", "Import 3DL File (experimental)"},
           {"MenuFileExport", "Export", "",
            {{"Export3DLUTFile1", "Export 3DLUT File...", "Ctrl+E"},
             {"Send3DLUTtoPhotoshop1", "Send 3DLUT to Photoshop", "Ctrl+P"},
             {"Send3DLUTtoPhotoshopwithcustomname1", "Send 3DLUT to Photoshop with custom name", "Ctrl+Alt+P"},
             {"SendProcessedImagetoPhotoshopLayer1", "Send Processed Image to Photoshop Layer", "Ctrl+Alt+L"},
             {"Upload3DLUTtoOnline1", "Upload 3DLUT to Online Nimbara...", "Ctrl+Shift+E"}}},
           Sep(),
           {"MenuFileColorManagement", "Color Management", "",
            {{"FileMonitorCurrentprofileloaded", "Current profile loaded:"},
             Check("Automaticcolorprofile1", "Automatic monitor color profile", "", true),
             Check("LoadColorProfile1", "Load monitor color profile..."),
             Check("Discardmonitorcolorprofile1", "Discard monitor color profile"),
             Check("mnuDisableCMS", "Disable CMS"),
             Sep(),
             Check("MenuFileDiscardImageProfilesForDisplay",
                   "Discard image profiles for displaying (for video editing)")}},
           {"MenuFilePreferences", "Preferences...", "Ctrl+T"},
           {"MenuFileControllerassignment", "Controller Assignment..."},
           Sep(),
           {"MenuExit", "Exit", "Ctrl+Q"},
       }},
      {"MenuEdit", "Edit", "",
       {
           {"MenuEditUndo1", "Undo", "Ctrl+Z"},
           {"MenuEditRedo1", "Redo", "Ctrl+Shift+Z"},
           {"MenuEditVersions", "Versions", "",
            {Check("MenuEditVersion1", "Version 1", "Ctrl+Alt+1", true), Check("MenuEditVersion2", "Version 2", "Ctrl+Alt+2"),
             Check("MenuEditVersion3", "Version 3", "Ctrl+Alt+3"),
             {"Copyfromotherversion1", "Copy from other version..."}}},
           Sep(),
           {"Copyprocessedimage1", "Copy processed image", "Ctrl+C"},
           {"Pasteimage1", "Paste image", "Ctrl+V"},
           {"Pasteimageasreference1", "Paste image as reference", "Ctrl+Shift+V"},
           Sep(),
           {"SelectAll1", "Select All", "Ctrl+A"},
           {"Inverseselection1", "Inverse selection", "Ctrl+Shift+I"},
           {"Deselect1", "Deselect", "Ctrl+D"},
           {"Randomizecurrenttab1", "Randomize current tab", "Ctrl+R"},
           {"Turncurrenttabonoff1", "Turn current tab on/off", "Ctrl+\\"},
           {"MenuEditCurves", "Curves", "",
            {{"EditLuminancecurve1", "Edit Luminance curve", "Alt+1"},
             {"EditSaturationcurve1", "Edit Saturation curve", "Alt+2"},
             {"EditRedcurve1", "Edit Red curve", "Alt+3"},
             {"EditGreencurve1", "Edit Green curve", "Alt+4"},
             {"EditBluecurve1", "Edit Blue curve", "Alt+5"},
             {"Randomizecurves1", "Randomize curves"}}},
           {"CompileLUTandloaditasexternalLUT1andReset", "Compile 3DLUT, load it as external LUT and reset",
            "Ctrl+Alt+C"},
           {"CompileLUTloaditasexternalLUT1", "Compile 3DLUT and copy it as external LUT"},
           {"MenuEditSwitchcurrentandExtLut", "Swap current and external LUT", "Ctrl+W"},
           Sep(),
           {"Matchcolorstoreference1", "Match colors to reference...", "Ctrl+M"},
           {"Matchcolorgradienttoreference1", "Match color gradient to reference...", "Ctrl+Shift+G"},
           {"CreateColorPaletteFromImage1", "Create Color Palette From Image"},
       }},
      {"MenuImage", "Image", "",
       {
           {"TurnCCW1", "Turn CCW", "Ctrl+["},
           {"TurnCW1", "Turn CW", "Ctrl+]"},
           {"FlipVertical1", "Flip Vertical"},
           {"FlipHorizontal1", "Flip Horizontal"},
           {"ImageProcessingDestructive1", "Image Processing (Destructive)"},
           {"MenuImageAlphaChannel", "Alpha Channel", "", {Check("MenuImageUseAlphaChannel", "Use Alpha Channel", "", true)}},
           {"Snapshotprocessedimageasreference1", "Snapshot processed image as reference"},
           {"Swapworkandreferenceimages1", "Swap work and reference images", "Alt+="},
           {"Processimagewithcurrentlutandreset1", "Process image with current LUT and reset settings"},
           {"Splitimagetoimageandreference1", "Split image to image and reference"},
           {"Splitimagetoimageandreference2", "Split image to image and reference (vertical)"},
           {"Croptoalphachannelselection1", "Crop to alpha channel selection", "Ctrl+Alt+Y"},
           {"Cropcenterpart1", "Crop center part on image and reference"},
           Sep(),
           {"Assigncolorprofile1", "Assign color profile"},
           {"Converttoprofile1", "Convert to profile"},
           {"Exportimageprofile1", "Export image profile..."},
       }},
      {"MenuView", "View", "",
       {
           {"MenuImageZoomfull1", "Zoom full", "Ctrl+0"},
           {"MenuImageZoom111", "Zoom 1:1", "Ctrl+1"},
           {"MenuImageZoom1", "Zoom in", "Ctrl+="},
           {"MenuImageZoomout1", "Zoom out", "Ctrl+-"},
           {"Zoomreferencein1", "Zoom reference in", "Ctrl+Shift+="},
           {"Zoomreferenceout1", "Zoom reference out", "Ctrl+Shift+-"},
           {"Zoomreferencefull1", "Zoom reference full", "Ctrl+Shift+0"},
           {"Switchpickerformat1", "Switch picker format", "M"},
           Check("MenuViewSyncReferenceZoom", "Sync Reference Zoom"),
           Sep(),
           Check("ShowResult1", "Show Result", "", true),
           Check("MenuViewShowBefore1", "Show Before", "\\"),
           Check("ShowReference1", "Show Reference", "="),
           Check("Showmaskpreview1", "Show mask preview", "Num+/"),
           Sep(),
           Check("Compare1", "Compare", "C"),
           Check("Comparevertical1", "   Compare vertical", "V"),
           Check("Splitcompare1", "   Split compare", "X"),
           Check("ViewSwapBeforeAfter1", "   Swap Before/After", "A"),
           Sep(),
           Check("ColorCheckerpoints1", "Color Chart points"),
           Check("MenuViewSwatchesOnVectorscope", "Swatches points"),
           Check("MenuViewColorPlane", "Color plane", "F6"),
           Check("ColordistributiononABandCLCheckBox", "A/B and C/L color distribution"),
           Check("ViewABandCLcolorchangearrow1", "A/B and C/L color change arrow"),
           Check("Showstartpoints1", "A/B and C/L Show start points", "S"),
           Check("Startpointsonlyforpinnedpoints1", "   Start points only for pinned points"),
           Sep(),
           Check("Showclipwarnings1", "Show clip warnings", "J"),
           {"MenuViewShowseparatechannels", "Show separate channels", "", channels},
           {"Updatehistograms1", "Update histograms", "F5"},
           Sep(),
           {"Loadproofingprofile1", "Load proofing profile..."},
           {"menuRecentProofingProfiles", "Recent proofing profiles"},
           Check("Softproofing1", "Soft proofing", "Ctrl+Y"),
           Check("Gamutwarning1", "Gamut warning", "Ctrl+Shift+Y"),
           Check("MenuViewBlackPointCompensation", "Black point compensation"),
       }},
      {"MenuWindow", "Window", "",
       {
           {"Lookmanager1", "Look manager", "F3"},
           {"Analyzerwindow1", "Analyzer window", "F7",
            {Check("AnalyzerHistogram1", "Histogram", "F8"), Check("AnalyzerWaveform1", "Waveform", "F9"),
             Check("AnalyzerVectorscope1", "Vectorscope", "F10"), Check("AnalyzerAverages1", "Averages", "F11", true),
             Check("AnalyzerColorSwatches1", "Color Swatches", "F12"), Check("Analyzer3DLUTStatistics1", "3DLUT Statistics"),
             Check("Analyzer3DLUTCurves1", "3DLUT Curves"), Check("AnalyzerColorsort1", "Color sort", "Alt+F11"),
             Check("AnalyzerColorcircle1", "Color circle", "Alt+F12"),
             Check("AnalyzerGradientAnalyzer1", "Gradient Analyzer")}},
           Check("MenuViewSeparateimageWindow", "Separate image window", "F4"),
           Check("MenuWindowHistory", "History", "Ctrl+H"),
           Sep(),
           {"Nexttab1", "Next tab", "Ctrl+PgDown"},
           {"Prevtab1", "Prev. tab", "Ctrl+PgUp"},
           {"Nextwindow1", "Next window", "Ctrl+Tab"},
       }},
      {"Help1", "Help", "",
       {
           {"Visitsite1", "Visit site..."},
           {"WhatsNew1", "What's New..."},
           {"About1", "About..."},
       }},
  };
}

}  // namespace

// Also finds the action that stands for a submenu or a top menu, since those are registered under
// their own names. Callers test for null, so a renamed item makes them skip their work without any
// message.
QAction* TChromletMainForm::Action(const std::string& name) const {
  const auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

QMenu* TChromletMainForm::Menu(const std::string& name) const {
  const auto it = menus_.find(name);
  return it == menus_.end() ? nullptr : it->second;
}

// Creates the widgets in an order that later code relies on: the left pane before the right one,
// and the bottom panel before the resize handler can use it. The style object comes first but is
// applied last, when there are widgets to style.
void TChromletMainForm::BuildLayout() {
  setMinimumSize(600, 500);
  resize(1400, 900);
  StyleGui1 = new TStyleGui(this);
  StyleGui1->setObjectName(QStringLiteral("StyleGui1"));
  StyleGui1->hide();
  // Stays set while the widgets are being made and is cleared just before the style is chosen.
  StyleGui1->Loading = true;

  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setHandleWidth(kSplitterWidth);
  // Neither pane can be dragged shut.
  Splitter1->setChildrenCollapsible(false);
  setCentralWidget(Splitter1);

  // A splitter takes its children in the order they are created. The tools panel therefore is pane
  // 0 and the image panel pane 1, which the stretch factors and sizes below count on.
  ToolsPanel = new TKivPanel(Splitter1);
  ToolsPanel->setObjectName(QStringLiteral("ToolsPanel"));
  ToolsPanel->setMinimumWidth(kToolsPanelMinWidth);
  ToolsPanel->setMaximumWidth(kToolsPanelMaxWidth);
  ToolsPanel->setMinimumHeight(kToolsPanelMinHeight);
  // This can fire while the layout is still being built; FormResize then returns at once, because
  // the panel it tests for is created further down.
  ToolsPanel->OnResize = [this](TKivPanel*) { FormResize(); };

  PageControl1 = new QTabWidget(ToolsPanel);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setDocumentMode(true);
  BottomToolsPanel = new TKivPanel(ToolsPanel);
  BottomToolsPanel->setObjectName(QStringLiteral("BottomToolsPanel"));
  VersionRadioGroup = new TKivRadioGroup(BottomToolsPanel);
  VersionRadioGroup->setObjectName(QStringLiteral("VersionRadioGroup"));
  VersionRadioGroup->SetColumns(3);
  VersionRadioGroup->Items().BeginUpdate();
  for (const char* item : {"Ver. 1", "Ver. 2", "Ver. 3"}) VersionRadioGroup->Items().Add(UTF8ToWide(_(item)));
  VersionRadioGroup->Items().EndUpdate();
  VersionRadioGroup->SetItemIndex(0);
  VersionRadioGroup->setEnabled(false);  // the versions arrive with the undo history
  VersionRadioGroup->setVisible(false);   // FormResize shows it while the tools panel is wider than 700

  ImagePanel = new QWidget(Splitter1);
  ImagePanel->setObjectName(QStringLiteral("ImagePanel"));
  ImageWithZoom1 = new TImageWithZoom(ImagePanel);
  ImageWithZoom1->setObjectName(QStringLiteral("ImageWithZoom1"));
  ImageWithZoom1->SetBackgroundColor(kWindowColor);
  ImageWithZoom1->OnResize = [this](TImageWithZoom*) { ImageWithZoom1Resize(); };
  ImageWithZoom1->OnChange = [this](TImageWithZoom*) { ImageWithZoom1Change(); };
  // FormResize takes the existence of this panel as the sign that it may work. The bottom panel
  // and the version buttons are used there without a test, so they have to be created before this
  // line.
  ColorCheckerGridKivPanel = new TKivPanel(ImagePanel);
  ColorCheckerGridKivPanel->setObjectName(QStringLiteral("ColorCheckerGridKivPanel"));
  ColorCheckerGridKivPanel->hide();
  // The image panel has no layout of its own; the event filter gives its children their size.
  ImagePanel->installEventFilter(this);

  // When the window grows, the extra width goes to the image, and the tools panel keeps its own.
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  // With the handle's 5 px this adds up to the 1400 px the window starts with.
  Splitter1->setSizes({560, 835});
  connect(Splitter1, &QSplitter::splitterMoved, this, [this](int, int) { FormResize(); });

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(kTimerPeriodMs);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // The timer runs from here on, but its handler does nothing until the window has been shown.
  Timer1->start();

  endOfMoveTimer_ = new QTimer(this);
  endOfMoveTimer_->setSingleShot(true);
  endOfMoveTimer_->setInterval(kEndOfMoveMs);
  connect(endOfMoveTimer_, &QTimer::timeout, this, [this] { EndOfMoveOrSize(); });

  StyleGui1->SetBackgroundColor(kWindowColor);
  StyleGui1->Loading = false;
  StyleGui1->SetStyleType(TStyleType::stBlack);
  // Set once more after the style type, so that the window colour is the one in force when the
  // widgets are styled.
  StyleGui1->SetBackgroundColor(kWindowColor);
  StyleGui1->UpdateGui(this, false, kWindowColor);
}

// Walks the entry table, creates menus and actions, and registers each under its name. Items are
// enabled only if HandledHere lists them; afterwards submenus without a usable item are disabled,
// and the commands are connected.
void TChromletMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  // A named function object is needed because the code calls itself for submenus, to whatever
  // depth the table goes.
  const std::function<void(QMenu*, const std::vector<TMenuEntry>&)> fill = [&](QMenu* menu,
                                                                                const std::vector<TMenuEntry>& entries) {
    for (const TMenuEntry& e : entries) {
      if (e.Caption == nullptr) {
        menu->addSeparator();
        continue;
      }
      // The English text is kept because a later language switch translates from it and not from
      // the text on screen.
      englishCaptions_[e.Name] = e.Caption;
      if (!e.Items.empty()) {
        QMenu* sub = menu->addMenu(Q8(_(e.Caption)));
        sub->setObjectName(QString::fromLatin1(e.Name));
        menus_[e.Name] = sub;
        // Registered as an action too, so that a submenu can be enabled or given a new caption by
        // name like an ordinary item.
        actions_[e.Name] = sub->menuAction();
        fill(sub, e.Items);
        continue;
      }
      QAction* action = menu->addAction(Q8(_(e.Caption)));
      action->setObjectName(QString::fromLatin1(e.Name));
      if (e.Keys[0] != '\0') action->setShortcut(QKeySequence(QString::fromLatin1(e.Keys)));
      action->setCheckable(e.Checkable);
      // Comes after the item was made checkable, since a check state only counts on a checkable
      // action.
      action->setChecked(e.Checked);
      action->setEnabled(HandledHere().count(e.Name) != 0);
      actions_[e.Name] = action;
    }
  };
  for (const TMenuEntry& top : MenuBarEntries()) {
    QMenu* menu = bar->addMenu(Q8(_(top.Caption)));
    menu->setObjectName(QString::fromLatin1(top.Name));
    englishCaptions_[top.Name] = top.Caption;
    menus_[top.Name] = menu;
    actions_[top.Name] = menu->menuAction();
    fill(menu, top.Items);
  }
  // Submenus that hold no working item yet are disabled as a whole.
  for (auto& [name, menu] : menus_) {
    // Searches the actions owned by the menu at any depth, then those directly in it. Actions that
    // merely open a submenu do not count, as they are enabled even when there is nothing usable
    // behind them.
    bool any = false;
    for (QAction* a : menu->findChildren<QAction*>()) any = any || (a->isEnabled() && !a->menu() && !a->isSeparator());
    for (QAction* a : menu->actions()) any = any || (a->isEnabled() && !a->isSeparator() && a->menu() == nullptr);
    // Menus in the bar itself stay enabled whatever they hold. The Export submenu, for example,
    // has no handled item and is greyed out, while File can still be opened.
    if (menu->parent() != bar) menu->menuAction()->setEnabled(any);
  }
  // The names here must exist in the menu table: an unknown one gives a null sender, and Qt then
  // makes no connection and just logs a warning.
  connect(Action("MenuExit"), &QAction::triggered, this, [this] { MenuExitClick(); });
  connect(Action("Nextwindow1"), &QAction::triggered, this, [this] { Nextwindow1Click(); });
  connect(Action("Visitsite1"), &QAction::triggered, this, [this] { Visitsite1Click(); });
  // This item and the two below are not among the handled ones, so they start disabled. A disabled
  // action cannot be triggered by the user, and the connections take effect once something enables
  // them.
  connect(Action("WhatsNew1"), &QAction::triggered, this, [this] { WhatsNew1Click(); });
  connect(Action("About1"), &QAction::triggered, this, [this] { About1Click(); });
  connect(Action("MenuWindowHistory"), &QAction::triggered, this, [this] { MenuWindowHistoryClick(); });
}

void TChromletMainForm::RetranslateMenus() {
  for (auto& [name, action] : actions_) {
    const auto it = englishCaptions_.find(name);
    // Translating from the stored English makes repeated switches work, whatever language is shown
    // now. It also overwrites captions that were changed while running, so SwitchLanguage
    // refreshes those it can rebuild afterwards.
    if (it != englishCaptions_.end()) action->setText(Q8(_(it->second)));
  }
  for (int i = 0; i < VersionRadioGroup->Items().Count(); ++i) {
    static const char* const kVersions[] = {"Ver. 1", "Ver. 2", "Ver. 3"};
    // The text is replaced in place, which keeps the number of buttons; the test keeps the index
    // within the three captions.
    if (i < 3) VersionRadioGroup->Items().Put(i, UTF8ToWide(_(kVersions[i])));
  }
}

// ---------------------------------------------------------------------------------------------
// Caption

TCaptionState TChromletMainForm::CaptionState() const {
  // Gathers a snapshot of everything the title depends on, so that BuildCaption can work from
  // plain values without touching the window. Menu items that do not exist leave their field at
  // its default.
  TCaptionState s;
  s.WorkingImageFileName = WorkingImageFileNameW;
  s.ImageProfileName = ImageProfileName;
  if (QAction* a = Action("MenuFileDiscardImageProfilesForDisplay")) s.DiscardImageProfiles = a->isChecked();
  s.Unmodified = State.Unmodified;
  s.HasProofingTransform = DisplayTransforms.BGRA8 != nullptr;
  s.HasImageToLabTransform = LabTransform != nullptr;
  s.ExperimentalMode = ExperimentalMode;
  s.ChainEngine = UseEffectChain.load();
  s.ExperimentalH = ExperimentalH;
  if (QAction* a = Action("Showclipwarnings1")) s.ClipWarnings = a->isChecked();
  s.PluginLutMappingOpen = IsSharedLutMappingOpen();
  s.PluginImageMappingOpen = IsSharedImageMappingOpen();
  // Caption and preset number of the plugin are asked for only while its image mapping is open.
  if (s.PluginImageMappingOpen) {
    s.PluginCaption = PluginCaptionText();
    s.PluginPresetNumber = PluginPresetNumber();
  }
  s.SavingImage = SavingImage;
  return s;
}

void TChromletMainForm::UpdateCaption() {
  // "Save Image" and "Save Image as..." follow the working image once the image output
  // commands exist; until then they stay disabled with the other items of later tools.
  setWindowTitle(QString::fromStdU16String(BuildCaption(CaptionState())));
  if (QAction* a = Action("Import3DLFileexperimental1")) a->setVisible(ExperimentalMode);
  if (QAction* a = Action("FileMonitorCurrentprofileloaded"))
    a->setText(QString::fromStdU16String(CurrentProfileCaption()));
  const char* const modes[] = {"Automaticcolorprofile1", "LoadColorProfile1", "Discardmonitorcolorprofile1",
                               "mnuDisableCMS"};
  // The order of the names is the meaning of ICCMode: 0 ticks the automatic profile and 2 the
  // discarded one. All four are set on each call, so the item that was ticked before is cleared.
  for (int i = 0; i < 4; ++i)
    if (QAction* a = Action(modes[i])) a->setChecked(i == ICCMode);
}

// This only switches things on; nothing here hides the items again. The signal path is drawn at
// the end, when editing is already allowed.
void TChromletMainForm::ShowExperimentalItems() {
  if (PatchgridPopupMenu != nullptr)
    for (const char* name : {"PatchgridSampleblacks1", "PatchgridSamplewhites1", "PatchgridApplyBWcompensation1"})
      if (QAction* a = PatchgridPopupMenu->findChild<QAction*>(QString::fromLatin1(name))) a->setVisible(true);
  DiagramEditingAllowed = true;
  DrawSignalPath();
}

void TChromletMainForm::ShowNotification(const std::u16string& text) {
  // Nothing is shown, or even logged, when the user has turned the notifiers off or there is no
  // notifier.
  if (Preferences().DisablePopupNotifiers || !PopupNotifier) return;
  Debug("Notification: " + WideToUTF8(text));
  const QRect frame = frameGeometry();
  const QScreen* desktop = screen();
  // Without a known screen the window's own width stands in for the desktop's.
  const int desktopWidth = desktop != nullptr ? desktop->geometry().width() : frame.width();
  // Anchored at the middle of the window, 100 px above its lower edge: a frame at 200, 50 with a
  // size of 1400 by 900 gives the point 900, 850.
  PopupNotifier->PopupCentered(frame.left() + frame.width() / 2, frame.top() + frame.height() - 100, 600, desktopWidth,
                               text);
}

// ---------------------------------------------------------------------------------------------
// Layout

void TChromletMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
  // Starting a running timer begins its wait anew, so a stream of events leads to a single call
  // once it stops. The null test covers events that come before the timer exists.
  if (endOfMoveTimer_ != nullptr) endOfMoveTimer_->start();
}

void TChromletMainForm::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (endOfMoveTimer_ != nullptr) endOfMoveTimer_->start();
}

// A move can bring the window to another monitor, so the colour profile is looked at again, once
// per move and not for each event.
void TChromletMainForm::EndOfMoveOrSize() { ManageColorProfile(true, false); }

// Places the page control, the bottom panel and the version buttons by hand, for two layouts: the
// bottom panel sits either inside the tools panel or across the whole window. Then, once the
// window has been shown, it narrows the tools panel if the image would get too little room.
void TChromletMainForm::FormResize() {
  if (ColorCheckerGridKivPanel == nullptr || ToolsPanel == nullptr) return;
  // The 1 passed here is matched by a -1 on both ways out below; a new return needs one as well.
  Debug("FormResize start", 1);
  const int clientHeight = ToolsPanel->height();
  const int clientWidth = Splitter1->width();
  // The version-2 layout's bottom panel spans the window under the tools and the image.
  const bool bottomOnWindow = BottomToolsPanel->parentWidget() == this;
  // When the panel spans the window, the margin set below already takes its height from the
  // splitter, so nothing more comes off here. Otherwise, with a tools panel 800 px high, a bottom
  // panel of 150 and a top of 4, the pages get 800 - 150 - 4 - 34 = 612 px.
  const int32_t belowPages = bottomOnWindow ? 0 : BottomPanelHeight;
  // The pages end 34 px above the bottom panel in both layouts, the room of the on-image tools'
  // row: the version-2 pages' lower top (PagesTop) comes off their height.
  PageControl1->setGeometry(4, PagesTop(), std::max(0, ToolsPanel->width() - 8),
                            std::max(0, clientHeight - belowPages - PagesTop() - 34));
  if (bottomOnWindow) {
    // Keeps the central splitter clear of the strip that the bottom panel covers.
    setContentsMargins(0, 0, 0, BottomPanelHeight);
    BottomToolsPanel->setGeometry(0, height() - BottomPanelHeight, width(), BottomPanelHeight);
  } else {
    BottomToolsPanel->setGeometry(0, clientHeight - BottomPanelHeight, ToolsPanel->width(), BottomPanelHeight);
  }
  // Beside the picker's readout; under the diagram's button column in the version-2 layout.
  VersionRadioGroup->setGeometry(BottomToolsPanel->width() - 190, bottomOnWindow ? BottomPanelHeight - 24 : 5, 185, 22);
  PlaceV2BasicPanel();
  // Up to here only positions are set, which is harmless before the first showing; changing the
  // splitter and rendering have to wait for it.
  if (!State.FormShown.load()) {
    Debug("FormResize cancel", -1);
    return;
  }
  // With 900 px in all and tools of 800, the tools are cut to 900 - 150 = 750 and the image gets
  // 900 - 750 - 5 = 145. With 600 px the floor applies: the tools keep 520 and the image gets 75.
  if (clientWidth - kImageLeastWidth < ToolsPanel->width()) {
    const int tools = std::max(kToolsPanelMinWidth, clientWidth - kImageLeastWidth);
    Splitter1->setSizes({tools, std::max(0, clientWidth - tools - kSplitterWidth)});
    ImagePanelResize();
    // Rendered again from here only when the panes were really changed.
    State.UpdateImage(true, false);
  }
  VersionRadioGroup->setVisible(ToolsPanel->width() > 700);
  Debug("FormResize End", -1);
}

bool TChromletMainForm::eventFilter(QObject* watched, QEvent* event) {
  // The chart's handler goes first and can consume the event, in which case neither the sizing
  // below nor the base class sees it.
  if (ChartEventFilter(watched, event)) return true;
  if (watched == ImagePanel && event->type() == QEvent::Resize && ImageWithZoom1 != nullptr) {
    // The view fills the panel, and the chart's panel is a strip of 30 px across its top. The
    // event is then passed on, so the panel still handles its own resize.
    ImageWithZoom1->setGeometry(ImagePanel->rect());
    ColorCheckerGridKivPanel->setGeometry(0, 0, ImagePanel->width(), 30);
  }
  return QMainWindow::eventFilter(watched, event);
}

void TChromletMainForm::SwitchInterface() {
  try {
    // Without controllers nothing is invalidated, and an exception is reported here instead of
    // reaching the caller.
    if (State.Controllers) State.InvalidateStages(0);
  } catch (...) {
    ShowMessageProc("Exception in SwitchInterface");
  }
}

// ---------------------------------------------------------------------------------------------
// Language

void TChromletMainForm::SwitchLanguage() {
  Debug("SwitchLanguage start");
  // A call during another update, or before the window is shown, is dropped and not remembered, so
  // the language has to be asked for again later.
  if (State.UpdateLock.load() > 0 || !State.FormShown.load()) return;
  const std::string code = LanguageCodeOfIndex(Preferences().Language);
  // The captions are written in English, so as long as nothing has been translated there is
  // nothing to do for English.
  if (!InterfaceTranslated && code == "EN") return;
  const std::string current = GetCurrentLanguage();
  Debug("SwitchLanguage current language = " + current);
  // The same language alone is not enough to stop: until a first pass has been made, the captions
  // may not be in it yet.
  if (current == code && InterfaceTranslated) return;
  Debug("SwitchLanguage start, LN = " + code, 1);
  // Held for the whole pass, so a nested call returns at once and ApplySettings does not render in
  // between.
  State.UpdateLock += 1;
  // Must come before the captions are rewritten, because they are looked up in the language that
  // is current at that moment.
  UseLanguage(code);
  RetranslateMenus();
  // Follows the menus, because the item with the loaded profile has just been given back its plain
  // caption and needs its full text again.
  UpdateLanguageCaptions();
  RetranslateOutputForms();
  InterfaceTranslated = true;
  Debug("Rendering GUI");
  if (StyleGui1 != nullptr) StyleGui1->UpdateGui(this, false, StyleGui1->BackgroundColor());
  Debug("Update captions finished");
  State.UpdateLock -= 1;
  Debug("SwitchLanguage finish", -1);
}

void TChromletMainForm::UpdateLanguageCaptions() { UpdateCaption(); }

// ---------------------------------------------------------------------------------------------
// Timer and window commands

void TChromletMainForm::Timer1Timer() {
  if (!State.FormShown.load()) return;
  // Counts the ticks in a property of the timer. A property that was never set reads as 0, so the
  // first tick makes it 1.
  Timer1->setProperty("Tag", Timer1->property("Tag").toInt() + 1);
  PollPluginImage();
  // A pending LUT waits, tick after tick, until there is a result to publish.
  if (LutPublishPending && State.ResultLut) PublishLutToPlugin(*State.ResultLut);
  if (PresetHandOverPending) SavePresetForPlugin();
  // Called on each tick; whether a check is due is decided in UpdateCheck, which sends its request
  // through the function set by ConnectUpdateCheck.
  UpdateCheck.Tick(true, NowAsDateTime());
}

// Goes through the normal closing of the window, so leaving by the menu and by the window's close
// button take the same path.
void TChromletMainForm::MenuExitClick() { close(); }

// Looks for the active window among the program's top-level windows and activates the next usable
// one. If none of them is active, nothing happens.
void TChromletMainForm::Nextwindow1Click() {
  const QWidgetList forms = QApplication::topLevelWidgets();
  const int n = static_cast<int>(forms.size());
  int active = -1;
  for (int i = 0; i < n; ++i)
    if (forms[i]->isActiveWindow()) active = i;
  if (active < 0) return;
  for (int k = 1; k < n; ++k) {
    // Walks backwards through the list and wraps round: with four windows and number 1 active, it
    // tries 0, 3 and 2. Adding n keeps the index from going negative, and k stays below n, so the
    // active window is not tried itself.
    QWidget* form = forms[(active + n - k) % n];
    // Popups and tooltips are top-level widgets for Qt too, but they are no windows to switch to.
    if (form->isVisible() && !form->isHidden() && form->windowType() != Qt::Popup && form->windowType() != Qt::ToolTip) {
      form->activateWindow();
      form->raise();
      return;
    }
  }
}

void TChromletMainForm::Visitsite1Click() {
  // The Russian address is taken only if one is set; otherwise the general one serves that
  // language as well.
  const std::string address = GetCurrentLanguage() == "RU" && !SiteAddressRU.empty() ? SiteAddressRU : SiteAddress;
  if (!address.empty()) QDesktopServices::openUrl(QUrl(Q8(address)));
}

std::u16string TChromletMainForm::ReleaseNotes() {
  return u"Version 1.54\n"
         u"+ The main window on its own threads: the 3DLUT is calculated and the preview rendered while you work\n"
         u"+ The preview in eight strips, colour-managed for the display\n"
         u"+ Daily check for a newer version\n"
         u"\n"
         u"Version 1.53\n"
         u"+ Zoomable image view with Before/After compare and a reference image\n"
         u"+ Histograms, waveform, vectorscope and colour planes\n";
}

void TChromletMainForm::WhatsNew1Click() {
  if (Forms.WhatsNew == nullptr) return;
  std::u16string notes;
  // Puts a carriage return before each line feed, so "a\nb" reaches the notes window as "a\r\nb".
  for (char16_t c : ReleaseNotes()) {
    if (c == u'\n') notes += u'\r';
    notes += c;
  }
  Forms.WhatsNew->SetNotes(notes);
  Forms.WhatsNew->exec();
}

std::u16string TChromletMainForm::AboutText() const {
  std::string capabilities;
  LibRawCapabilitiesText(capabilities);
  // The counter is read once and the divisor is at least 1: a total of 90 over 3 calculations
  // gives 30, and no calculations at all give the total divided by 1 instead of a division by
  // zero.
  const int32_t count = State.CalcCount.load();
  const double calcAverage = double(State.CalcTimeTotal.load()) / std::max(1, count);
  const double matchAverage = MatchTimeTotal / std::max(1, MatchCount);
  // Stays 0 without a preset or a chain, and is shown in brackets after the average time.
  int32_t blocks = 0;
  if (State.Preset && State.Preset->Chain != nullptr) blocks = State.Preset->Chain->BlockCount();
  char chart[32];
  // The conversion writes no closing zero and returns the end of the digits, which is why the text
  // is later built from the two pointers.
  const auto end = std::to_chars(chart, chart + sizeof chart, LastChartMatchTime / 1000).ptr;
  // The undo history arrives later: no steps are stored yet.
  const int64_t historySteps = 0, historyBytes = 0;
  // Asks the C library for the bytes now allocated from the heap. The shift by 20 below turns them
  // into megabytes: 52428800 becomes 50.
  const size_t inUse = mallinfo2().uordblks;
  std::string text = "Chromlet\n";
  text += _("Version: ") + std::string(kProgramVersionText) + "\n";
  text += "\n";
  text += _("This software uses the FreeImage open source image library under the FreeImage Public License (FIPL) "
            "version 1.0.") + std::string("\n");
  text += "FreeImage version " + std::string(FreeImage_GetVersion()) + "\n";
  text += _("This software uses LibRaw under the GNU Lesser General Public License (LGPL) version 2.1, LibRaw "
            "version ") + LibRawVersionText() + "\n";
  text += "LibRaw capabilities: " + capabilities + "\n";
  text += _("This software uses Little CMS (lcms2) under the MIT License.") + std::string("\n");
  text += "\n";
  text += _("Memory usage: ") + std::to_string(inUse >> 20) + " Mb, " + _("History size: ") +
          std::to_string(historySteps) + _(" steps, ") + std::to_string(historyBytes / 1024) + " kb\n";
  text += _("Average 3DLUT calc time: ") + FloatToStrDec2(float(calcAverage)) + " ms [" + std::to_string(blocks) + "]\n";
  text += _("Average Matching calc time: ") + FloatToStrDec2(float(matchAverage)) + " ms\n";
  text += _("Last Color Chart matching time: ") + std::string(chart, end) + " s";
  return UTF8ToWide(text);
}

// The text is made before the counters are cleared, so the average covers the calculations since
// the dialog was last opened. The clearing comes before the dialog runs, as that call blocks until
// it is closed; what is calculated meanwhile counts for the next time.
void TChromletMainForm::About1Click() {
  if (Forms.About == nullptr) return;
  Forms.About->setWindowTitle(QStringLiteral("Chromlet"));
  Forms.About->SetAboutText(AboutText());
  State.CalcTimeTotal = 0;
  State.CalcCount = 0;
  Forms.About->exec();
}

// Takes the state from the menu item and not from an argument, so the settings load can call it
// directly after restoring the check.
void TChromletMainForm::MenuWindowHistoryClick() {
  QAction* item = Action("MenuWindowHistory");
  if (Forms.History == nullptr || item == nullptr) return;
  Forms.History->setVisible(item->isChecked());
}

// A plain click styles the image panel anew. With Shift and Ctrl held it also moves on to the next
// style and applies that to the whole window.
void TChromletMainForm::StyleGui1Click(bool shift, bool ctrl) {
  if (StyleGui1 == nullptr) return;
  if (ImagePanel != nullptr) StyleGui1->UpdateGui(ImagePanel, false, StyleGui1->BackgroundColor());
  if (!(shift && ctrl)) return;
  QApplication::beep();
  // Cycles through four styles: after number 3 the remainder brings it back to 0.
  const int next = (static_cast<int>(StyleGui1->StyleType()) + 1) % 4;
  StyleGui1->SetStyleType(static_cast<TStyleType>(next));
  StyleGui1->UpdateGui(this, false, StyleGui1->BackgroundColor());
  update();
}

}  // namespace chromlet
