// The Look Manager's rules without the toolkit: the thumbnail grid (columns, cells, positions,
// the scroll range and the rows to reposition), the thumbnail size of an image, the selection
// walk, the name search and the tag filters over a LUT's description, the folder rules ("..",
// both separators), the LUT description text, and what the online replies carry (the reply
// after byte 248, the id and folder of an address, a folder icon's placement). The window is
// windows/gui/ChromletLutManager.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "core/ImagesVBPP.h"
#include "lut/Lib3DLUT.h"

namespace chromlet {

inline constexpr int32_t kMinThumbnailSize = 60;
inline constexpr int32_t kMaxThumbnailSize = 600;
inline constexpr int32_t kThumbnailZoomStep = 30;
inline constexpr int32_t kThumbnailCaptionHeight = 18;
// The storage's folder entries the timer fetches pictures for: ids from -997 up.
inline constexpr int32_t kOnlineFolderIdLowest = -997;
inline constexpr int32_t kOnlineErrorEntryId = -404;
// Preview replies of this many bytes or fewer, and icon replies of fewer, are error texts.
inline constexpr size_t kOnlineReplyErrorBytes = 1000;

struct TThumbnailGrid {
  int32_t Columns = 1;
  int32_t Rows = 1;
  int32_t CellWidth = 0;
  int32_t CellHeight = 0;
};
// The grid in a scroll box of boxWidth × boxHeight for thumbnails of thumbWidth × thumbHeight.
TThumbnailGrid ArrangeGrid(int32_t boxWidth, int32_t boxHeight, int32_t thumbWidth, int32_t thumbHeight);

struct TThumbRect {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};
// The control of the visible thumbnail at position p (caption included below the picture).
TThumbRect ThumbnailRect(const TThumbnailGrid& grid, int32_t position, int32_t thumbWidth, int32_t thumbHeight,
                         int32_t scrollPosition);
// The scroll range for count visible thumbnails: at least 40.
int32_t ScrollRange(const TThumbnailGrid& grid, int32_t visibleCount);
// The thumbnails whose tops a scroll moves: first..last (by index, unclamped).
void ScrollRepositionRange(const TThumbnailGrid& grid, int32_t scrollPosition, int32_t boxHeight, int32_t& first,
                           int32_t& last);
// Where the timer starts its search for an undrawn thumbnail.
int32_t TimerStartIndex(const TThumbnailGrid& grid, int32_t scrollPosition);

// The reduced image's size for an image of w × h within the maximum (0 × 0 without an image:
// the maximum).
void ThumbnailSizeFor(int32_t w, int32_t h, int32_t maxWidth, int32_t maxHeight, int32_t& thumbWidth,
                      int32_t& thumbHeight);
// One zoom step in or out, kept in 60..600.
int32_t ZoomThumbnailSize(int32_t size, bool zoomIn);

// The index MoveSelection walks to from selected by steps over the visible items (the selected
// one counts from -1 when none is selected).
int32_t MoveSelectionTarget(const std::vector<bool>& visible, int32_t selected, int32_t steps);

// The six single-property lists, in the filter panel's order of the table below.
enum TLutFilterList : int32_t {
  flSaturation, flCast, flContrast, flSkinTone, flSkinLightness, flHueChanges, kLutFilterListCount
};
inline constexpr int32_t kLutFilterItems[kLutFilterListCount] = {4, 4, 4, 3, 3, 4};
inline constexpr int32_t kLutColorFilterItems = 24;  // hue + 6 × level

struct TLutFilters {
  bool Enabled = false;
  int32_t InputCurve = 0;                   // 0 "Any", 1 "Off", above: a name of InputCurveNames
  std::vector<std::string> InputCurveNames;  // the filter's items ("Any", "Off", the log kinds)
  std::array<std::vector<bool>, kLutFilterListCount> Selected{};  // per list, per item
  std::vector<bool> Colors;                                       // 24
};
// The LUT's class in list (the landed whole-word readers over the tags part).
int32_t LutFilterClass(TLutFilterList list, std::string_view tagsPart);
// Whether a LUT with this description passes the filters.
bool PassesLutFilters(std::string_view description, const TLutFilters& filters);
// A thumbnail's visibility: folders always; else the search (upper-cased, "" for none) in the
// upper-cased name and, while filtering and once the description exists, the filters.
bool LutItemVisible(bool isFolder, std::string_view upperName, std::string_view upperSearch,
                    bool hasDescription, std::string_view description, const TLutFilters& filters);

// The hint of a thumbnail: the LUT's information lines, tags, user tags, comment, author and
// use count.
std::string LutDescription(const T3DLUTWithStatistics& lut);

// ---- Folders (paths take "/" and "\"; local folders are kept with "/") ----
bool IsOnlineFolder(std::u16string_view folder);
bool IsFolderItem(std::u16string_view item);
// The caption: the name part, a trailing separator dropped.
std::u16string ItemCaption(std::u16string_view item);
// SetFolder's first step: a text holding "/../" (or "\..\") loses every such part; the result
// plus "/" is the came-from entry and its parent is the folder.
void ResolveFolderRequest(std::u16string_view text, std::u16string& folder, std::u16string& cameFrom);
// ScanLuts' second step: a folder holding "/.." or "\.." is cut before it (the came-from
// entry) and its parent taken. False when there is none.
bool CutParentReference(std::u16string& folder, std::u16string& cameFrom);
// The request the folder-up button makes ("" for a folder ending in ":").
std::u16string FolderUpRequest(std::u16string_view current);
// The storage folder of an "online:" folder: without its 7 characters and one trailing
// separator; a lone separator is the root ("").
std::string StorageFolderOf(std::u16string_view current);

// ---- Online replies ----
// The text after the first byte 248 (all of it without one).
std::string_view ReplyAfterSeparator(std::string_view text);
// The number after "id=" up to a blank, line feed, "&" or "<"; -1 without one.
int32_t IdFromAddress(std::string_view address);
// The text after "folder=" up to a line feed, "&" or "<"; "" without one.
std::string FolderFromAddress(std::string_view address);
// A web address with the http or https scheme (any case).
bool IsWebAddress(std::string_view url);
// Where a folder icon of picW × picH goes in a thumbnail of thumbW × thumbH.
TThumbRect FolderIconRect(int32_t picWidth, int32_t picHeight, int32_t thumbWidth, int32_t thumbHeight);

// ---- What the window needs of the main window (the main window implements it) ----
class TLoadSaveMainWindow;
class TLutManagerHost {
 public:
  virtual ~TLutManagerHost() = default;
  // The working image; nullptr or empty: the neutral placeholder.
  virtual const TImageVBPP* WorkingImage() = 0;
  // The preferences "Load 3DLUTs as presets when available" and "LutManagerThumbnailSize", the
  // two favourite folders, the account.
  virtual bool LoadLutsAsPresets() { return true; }
  virtual int32_t ThumbnailSizePreference() { return 300; }
  virtual void SetThumbnailSizePreference(int32_t) {}
  virtual std::u16string FavoriteFolder(int index) { (void)index; return {}; }
  virtual void SetFavoriteFolder(int index, const std::u16string& folder) { (void)index; (void)folder; }
  virtual std::string AccountEmail() { return {}; }
  virtual std::string AccountPassword() { return {}; }
  virtual bool DebugMode() { return false; }
  // The preset embedded in a LUT file; false when it has none.
  virtual bool LoadPresetFile(const std::u16string& fileName) = 0;
  virtual void AddRecentPreset(const std::u16string& fileName) { (void)fileName; }
  // The empty preset, under the update lock.
  virtual void NewPreset() = 0;
  virtual bool LoadExternalLut(const std::u16string& fileName) = 0;
  virtual bool LoadPresetFromStream(std::istream& stream, const std::string& name) = 0;
  virtual bool LoadExternalLutFromStream(std::istream& stream, const std::u16string& name) = 0;
  // The page change handler, after a LUT went into the External LUT step.
  virtual void PageChanged() {}
  // The current grade written over fileName in the format of its extension.
  virtual bool ExportLut(const std::u16string& fileName) = 0;
  virtual void AddUndoStep(const std::string& name) = 0;
  virtual void SetWorkingAndPresetName(const std::string& name) { (void)name; }
  virtual void ShowNotification(const std::string& text) = 0;
  // The upload ("Update with current settings" online); nullptr: not available.
  virtual TLoadSaveMainWindow* LoadSave() { return nullptr; }
  // The window closed: the View item unchecked.
  virtual void LookManagerClosed() {}
};

}  // namespace chromlet
