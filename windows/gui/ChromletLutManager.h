// The "Look Manager": the LUT files of a folder (or the online storage's "online:" folders) as
// thumbnails of the working image seen through each LUT, drawn one per 100 ms tick near the
// visible rows, with a name search and tag filters; a click loads the look into the main
// window. A top-level window parented to the main window, so it stays above it. The grid,
// filter, folder and reply rules are Qt-free (windows/ChromletLutManager.h). Main thread only.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connections/ChromletOnlineLUTStorage.h"
#include "core/Images.h"
#include "windows/ChromletLutManager.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QTimer;
class QToolButton;

namespace chromlet {

class TKivImage;
class TKivScrollBox;
class TKivSettingsDirectorySelector;

// Shows a file in the file manager: D-Bus org.freedesktop.FileManager1.ShowItems with its URI,
// else ShellOpen on its folder (an argument vector to xdg-open). Replaceable by tests.
extern std::function<bool(const std::string& path)> ShowInFileManager;

class TChromletLutManagerForm : public QWidget {
  Q_OBJECT

 public:
  TChromletLutManagerForm(TLutManagerHost& host, QWidget* parent);
  ~TChromletLutManagerForm() override;

  // ---- Controls, by the layout's names ----
  QWidget* LUTManagerPanel = nullptr;
  QToolButton* ThumbnailZoomInGlyphSwitch = nullptr;
  QToolButton* ThumbnailZoomOutGlyphSwitch = nullptr;
  QToolButton* FilterLUTsGlyphSwitch = nullptr;
  QToolButton* HomeFolderGlyphSwitch = nullptr;
  QToolButton* FavoriteFolderGlyphSwitch = nullptr;
  QToolButton* FolderUpGlyphSwitch = nullptr;
  QToolButton* LUTStorageGlyphSwitch = nullptr;
  TKivSettingsDirectorySelector* LutManagerKivSettingsDirectorySelector = nullptr;
  QLineEdit* QuickSearchEdit = nullptr;
  QWidget* FilterPanel = nullptr;
  QComboBox* InputLogComboBox = nullptr;
  QListWidget* FilterLists[kLutFilterListCount] = {};
  QListWidget* FilterColorsListBox = nullptr;
  TKivScrollBox* PreviewsScrollBox = nullptr;
  QWidget* PreviewsContent = nullptr;
  QMenu* LutPopupMenu = nullptr;
  QAction *Open1 = nullptr, *LoadasExtLUT1 = nullptr, *ResetandloadasExtLUT1 = nullptr, *Addtofavorites1 = nullptr,
          *Removefromfavorites1 = nullptr, *MenuLookManagerExplore = nullptr, *Deletefile1 = nullptr,
          *Updatewithcurrentsettings1 = nullptr;
  QTimer* Timer1 = nullptr;

  // ---- State ----
  std::u16string RequestedFolder, CurrentFolder, HomeFolder, CameFrom;
  bool OnlineMode = false;
  std::vector<std::u16string> Items;
  TOnlineLutRecordArray OnlineEntries;
  TImage32 ReducedImage{};
  QImage HoverBitmap;
  int32_t MaxThumbWidth = 300, MaxThumbHeight = 300;
  int32_t ThumbWidth = 300, ThumbHeight = 300;
  TThumbnailGrid Grid;
  int32_t SelectedIndex = -1;
  int32_t HoveredTag = -1;
  int32_t VisibleCount = 0;
  int32_t Busy = 0;
  bool ImageChanged = true, RescanNeeded = true;
  int32_t ReloginCount = 0;
  TColor BackgroundColor = 0x0B0B0B, TextColor = 0xD0D0D0;  // the image view's
  QImage FolderImage, DocumentImage, FavoriteIconImage;

  struct TThumb {
    TKivImage* Image = nullptr;
    int32_t Position = -1;
    std::string Description;
    bool HasDescription = false;
  };
  std::vector<TThumb> Thumbs;

  // ---- Routines ----
  void SetFolder(const std::u16string& text);
  void SetImage(const TImageVBPP* image);
  void UpdateInputCurveFilter();
  bool ScanLuts();
  void ArrangeImages(bool resetPictures);
  void UpdatePreview(int32_t index);
  void UpdatePreviewLUT(int32_t index, const std::u16string& name, T3DLUTWithStatistics* lut);
  bool LoadLUT(int32_t index, bool asExternalLut, bool keepPreset);
  void ProcessImageClick(int32_t index);
  void DeleteLUT(int32_t index, bool notify);
  void MoveSelection(int32_t steps);
  void SelectAndLoad(int32_t index);
  void RequestRescan();
  void UpdateSelectionBevels();
  void Timer1Timer();
  void Zoom(bool in);
  void FolderUpGlyphSwitchClick();
  void FavoriteFolderGlyphSwitchClick();
  void ResetGridButtonClick();
  void LUTStorageGlyphSwitchClick();
  void StorageListReceived(const std::string& text);
  void StoragePreviewReceived(const std::string& address, std::istream& reply);
  void StorageFolderIconReceived(const std::string& address, std::istream& reply);
  void MenuLookManagerExploreClick();
  void Updatewithcurrentsettings1Click();
  void SetFavorite(bool on);
  TLutFilters Filters() const;
  bool ThumbVisible(int32_t index) const { return index >= 0 && index < int32_t(Thumbs.size()) && Thumbs[index].Position >= 0; }

  // Keyboard modifiers of the last click (tests set them; the handlers read the key state).
  std::function<bool()> ShiftHeld, AltHeld;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  void FormResize();
  void ThumbnailPaint(TKivImage* sender, QPainter& canvas);
  void DrawIconInto(int32_t index, const QImage& icon);
  int32_t PopupIndex() const;
  std::string SearchText() const;
  TLutManagerHost& host_;
  int32_t popupIndex_ = -1;
  bool lastLoadedPreset_ = false;  // what the last LoadLUT gave (a double click closes on it)
  QImage sharedBlack_;
};

}  // namespace chromlet
