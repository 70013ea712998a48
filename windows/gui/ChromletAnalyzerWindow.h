// The analyzer window: a floating tool window with the display switches, the menu, the picture
// controls the main window's analyzer feed draws into, and the swatch panel. Geometry comes from
// LayoutAnalyzer (windows/ChromletAnalyzerWindow.h); the swatch rules work on swatch states and
// are copied back into the colour watches, which the panel keeps in its own vector in panel
// order. The main window connects the On… hooks. Main thread only; the renderer reads the
// options through Options (a snapshot), never the controls.
#pragma once

#include <QEvent>
#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/Images.h"
#include "core/WideStringList.h"
#include "windows/ChromletAnalyzerWindow.h"

class QAction;
class QLabel;
class QMenu;
class QScrollArea;

namespace chromlet {

class TGlyphSwitch;
class TKivColorWatch;
class TKivRadioGroup;
class TStyleGui;

// WM_UPDATEUISTATE ($0128), posted by a swatch that deleted itself.
inline constexpr QEvent::Type kAnalyzerUpdateUIEvent = QEvent::Type(QEvent::User + 0x0128);

class TChromletAnalyzerForm : public QWidget {
  Q_OBJECT

 public:
  explicit TChromletAnalyzerForm(QWidget* parent = nullptr);
  ~TChromletAnalyzerForm() override;

  TStyleGui* StyleGui1 = nullptr;
  TKivRadioGroup* AnalyzerModeRadioGroup = nullptr;
  TKivRadioGroup* AnalyzerSourceRadioGroup = nullptr;
  std::array<TGlyphSwitch*, kAnalyzerDisplayCount> Switches{};
  TGlyphSwitch* AnalyzerPopupMenuGlyphSwitch = nullptr;
  QMenu* AnalyzerPopupMenu = nullptr;
  QMenu* MenuLoadReferenceSkinTonePreset = nullptr;
  QMenu* MenuAnalyzerRecentSwatchesfiles = nullptr;
  // Picture controls by display (adSwatches: none; adAverages and adLutStatistics: panels).
  std::array<QWidget*, kAnalyzerDisplayCount> Displays{};
  std::array<TKivColorWatch*, 3> AverageWatches{};  // "Darkest", "Average", "Brightest"
  QLabel* LutStatisticLabel = nullptr;
  QLabel* LutStatisticVariativityLabel = nullptr;
  QScrollArea* AnalyzerSwatchesPanel = nullptr;
  QLabel* NoSwatchesLabel = nullptr;

  // ---- Options (the fields the feed reads) ----
  int32_t VectorscopeSize = 256, ScopeWidth = 256, TopOffset = 26, LayoutLock = 0, LayoutMaxHeight = 0;
  bool VectorscopeSideView = false, WaveformParade = false, AtMaximumHeight = true;
  int32_t VectorscopeMagnify = 0, VectorscopeDrag = 0;
  int32_t ColorCircleLevel = 255;
  bool AutoResize = false;       // the preference "Analyzer Window Auto Resize"
  int32_t DefaultPickerMode = 0;  // the preference "DefaultPickerMode"
  int32_t DesktopHeight = 0;      // 0: the screen's
  TAnalyzerOptionsSnapshot Options;
  TAnalyzerOptions CurrentOptions() const;
  void PublishOptions();

  // ---- What the main window connects (the analyzer feed and the swatches of the main window) ----
  std::function<void(bool vectorscopeOnly)> OnCalcAnalyzer;
  std::function<void()> OnUpdateAnalyzerWindow;
  std::function<void()> OnUpdateGradientAnalyzer;
  std::function<void(TAnalyzerDisplay, bool)> OnViewItemChanged;
  std::function<void()> OnSwatchesChanged;
  // Every swatch the window adds (its load, add and copy commands too), before it shows.
  std::function<void(TKivColorWatch*)> OnSwatchAdded;
  std::function<void()> OnCreate3DHLSMask;
  std::function<void()> OnClosed;
  // Asks for a file (save: a save dialog); empty: cancelled. Default: the file dialogs.
  std::function<std::u16string(bool save, const std::u16string& filter)> AskFileName;
  // The Yes/No/Cancel question of a load over existing swatches: 1 Yes, 0 No, -1 Cancel.
  std::function<int()> AskClearSwatches;
  TWideStringList RecentSwatchFiles;

  // A picture from the feed for one display.
  void SetDisplayImage(TAnalyzerDisplay display, const QImage& image);

  void LayoutSwatches();
  TAnalyzerLayout LastLayout;

  // ---- Swatches ----
  TKivColorWatch* AddSwatch(const std::string& status, TColor color);
  int32_t SwatchCount() const { return int32_t(swatches_.size()); }
  TKivColorWatch* SwatchAt(int32_t index) const;
  int32_t SwatchIndex(const QWidget* control) const;
  std::vector<TSwatchState> SwatchStates() const;
  void SetSwatchStates(const std::vector<TSwatchState>& states);
  void SwatchesToImage(TImage32& image, bool includeLocal, bool includeGlobal) const;
  bool LoadSwatchesFile(const std::u16string& fileName, bool ask, bool asReference);
  bool SaveSwatchesFile(const std::u16string& fileName, bool includeLocal, bool includeGlobal, bool deleteWhenEmpty);
  void ClearSwatches(bool onlyGlobal);
  void BuildSkinSwatchMenus();
  void LoadReferenceSkinPreset(int32_t index);
  std::u16string SkinPresetFolder;
  TWideStringList SkinPresetFiles;
  int32_t DraggedSwatch = -1;

  // The swatch commands of the menu.
  void SwapLocalAndGlobalSwatches();
  void CopyLocalToGlobalSwatches();
  void SortSwatchesByLuminance();
  void OnColorWatchDelete(TKivColorWatch* swatch, bool ctrl);

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenu();
  void UpdateUI();
  void Refresh();
  void SwatchesRefreshed();
  void RebuildRecentMenu();
  void AddRecent(const std::u16string& fileName);
  void SwitchClicked(int32_t display);
  std::vector<TKivColorWatch*> swatches_;
  bool skinMenusBuilt_ = false;
  QWidget* swatchHost_ = nullptr;
};

}  // namespace chromlet
