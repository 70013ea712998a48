// The chart table: a grid of colour-chart patches (reference Lab, measured RGB, flags and
// positions), its operations and its chart files (CGATS/IT8 text). Engine code: no toolkit;
// the column question and the clipboard reach the interface through matching/gui.
//
// Patch index = column + Columns × row. Chart files carry one patch per line, named by its
// column letters and row number ("A1" column 0 row 0, "AA1" column 26), LAB_L 0 for an empty
// cell; they are written as CGATS.17 with NUMBER_OF_FIELDS, so Little CMS and Argyll read them.
// Names come from SAMPLE_NAME, SAMPLE_LOC or names leading the lines, quoted or not; files
// that letter the rows (CGATS/IT8, Argyll) are told by LGOROWLENGTH or, without it, by the
// longer side being the row. Reading is limited to kMaxChartPatches patches, so an index fits
// 16 bits with 0xFFFF free for "none" in the compensation references.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Images128.h"
#include "core/ShowMessageUniversal.h"
#include "core/Images64.h"
#include "core/MiscPortable.h"
#include "grading/models/EnvGraphDots.h"

namespace chromlet {

inline constexpr int64_t kMaxChartPatches = 65535;
inline constexpr size_t kPatchNameLength = 7;

struct TPatchgridPatch {
  float L = 0, A = 0, B = 0;
  float Weight = 0;
  float Red = 0, Green = 0, Blue = 0;
  std::string Name;  // at most kPatchNameLength characters
  bool Neutral = false;
  bool Empty = false;
  float X = 0, Y = 0;  // fractions of the chart; 0, 0 = no position
  uint8_t DotFlag = 0;
};

struct TPatchgridTable {
  int32_t Count = 0;
  std::vector<TPatchgridPatch> Patches;
  TImage128 BlackMap, GreyMap, WhiteMap;
  TImage64 BlackRefs, GreyRefs, WhiteRefs;
  int32_t Columns = 0;
  int32_t Rows = 0;
  TBGRAPixel128 BlackLevel{}, GreyLevel{}, WhiteLevel{};
  bool CompensationValid = false;

  TPatchgridTable() = default;
  ~TPatchgridTable();
  TPatchgridTable(const TPatchgridTable&) = delete;
  TPatchgridTable& operator=(const TPatchgridTable&) = delete;
  void Swap(TPatchgridTable& other) noexcept;

  void Init();
  void Clear();
  void Alloc(int32_t n);
  // False (and nothing changed) for Columns < 1 or n < 0; new records are zeroed.
  bool SetCount(int32_t n);
  void AssignReferenceData(const std::vector<TPatchgridPatch>& data, int32_t columns, int32_t rows);
  void CopyFrom(const TPatchgridTable& source);
  void Transpose();
  void MirrorColumns();
  void MarkAllEmpty();
  void FillCustom();
  int32_t CountNeutrals() const;
  void AutoMarkNeutrals();
  // The table is replaced only when the whole file was read; a refused file leaves it as it was.
  bool LoadPatchgrid(const std::u16string& fileName);
  bool LoadPatchgridFromText(const std::string& text, const std::string& fileName);
  bool SavePatchgrid(const std::u16string& fileName, const std::string& info) const;
  std::string PatchgridText(const std::string& info) const;
  // The text CopyPatchListToClipboard (matching/gui) puts on the clipboard.
  std::string PatchListText() const;

  TPatchgridPatch& Patch(int32_t column, int32_t row) { return Patches[size_t(column) + size_t(Columns) * size_t(row)]; }
};

std::string PatchgridPatchName(int32_t column, int32_t row);

// --- Lighting compensation over a chart with neutrals spread across the grid ---
// Sampled holds one colour per patch in index order (R, G, B 0..1) and is corrected in place
// when the maps come out valid. The maps are Columns × Rows images, one pixel per cell.
void CompensateDeviations(TPatchgridTable& table, TImage128& sampled, float& maxBlackDeviation,
                          float& maxWhiteDeviation, int32_t& blackIndex, int32_t& whiteIndex);
// Gives each cell up to three reference patches (channels R, G, B of refs; 0xFFFF none) and
// interpolates the map; failRow/failColumn name the last cell left unfilled, else -1.
void FillCompensationMap(const TPatchgridTable& table, TImage64& refs, TImage128& map, int32_t& failRow,
                         int32_t& failColumn, const TImage128& sampled, float levelL);
// R, G, B of every map cell into colors (reallocated to Columns × Rows when its size differs;
// the fourth floats stay). False and a report when the map is empty.
bool SampleBlacks(const TPatchgridTable& table, TImage128& colors);
bool SampleGreys(const TPatchgridTable& table, TImage128& colors);
bool SampleWhites(const TPatchgridTable& table, TImage128& colors);

// --- Curves from chart colour pairs (sources measured, destinations reference; R, G, B 0..1,
// the fourth float a weight) ---
// R, G and B curves from the neutral pairs; source weights are overwritten and the flags may be
// rebuilt. False (curves untouched) when too few neutrals are found.
bool ColorCheckerMakeLinearizeCurves(TImage128& sources, TImage128& destinations, TBooleanArray& neutralFlags,
                                     bool allowMonotonous, bool smooth, TEnvelopeDots& curveR,
                                     TEnvelopeDots& curveG, TEnvelopeDots& curveB);
// Cyclic hue-shift, saturation-ratio and lightness-shift curves over the source hue, in the
// current grid colour model.
void MakeHueCurvesFromPairs(const TImage128& sources, const TImage128& destinations,
                            const TBooleanArray& neutralFlags, bool debugView, TEnvelopeDots& hueShift,
                            TEnvelopeDots& saturationRatio, TEnvelopeDots& lightnessShift);
// The curve editor's debug window; nothing is shown until the interface installs one.
using TCurveDebugViewProc = void (*)(const TEnvelopeDots& curve, const std::string& caption);
extern TProcedureVariable<TCurveDebugViewProc> CurveDebugViewProc;

// The setting that holds the address named in the map failure message.
inline constexpr const char* kChartSupportSettingsKey = "Software\\Chromlet\\";
inline constexpr const char* kChartSupportAddressValue = "ChartSupportAddress";

// The question for the number of columns of a chart file that does not give them. nullopt is
// Cancel. The console default answers Cancel; matching/gui installs an input box.
using TChartInputQueryProc =
    std::function<std::optional<std::string>(const std::string& caption, const std::string& prompt,
                                             const std::string& defaultValue)>;
extern TChartInputQueryProc ChartInputQueryProc;

}  // namespace chromlet
