/*
 * Lays a grid of dots over a photographed colour chart, samples the picture under the dots and
 * compares the samples with the chart's Lab table. Table, grid and sampled pairs share one
 * row-by-row patch index. InitializeGrid must run after a change of the table or of the exposure
 * shift, as it sizes, places and colours the dots. SampleChartColors fills the pairs, and Measure
 * turns them into differences and labels. The free functions near the end check such pairs and fit
 * an exposure step and a matrix to them. A reference alpha of 0 takes a pair out of the
 * measurement.
 */
#include "mainwindow/ChromletMain_Chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "colour/RGBLabXYZ.h"
#include "core/LogGamma.h"
#include "core/ShowMessageUniversal.h"
#include "matching/ColorCheckerData.h"
#include "colour/ChannelMixerCircular.h"
#include "matching/ColorMatrixOptimizer.h"
#include "matching/ColorPairs.h"
#include "matching/PatchgridDetector.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

// std::to_chars writes a decimal point in any locale, so ReadLenientNumber can read a label back.
// NaN and infinity are shown as 0.
std::string Fixed(double v, int decimals) {
  if (!std::isfinite(v)) v = 0;
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals).ptr;
  std::string s(buffer, end);
  // "-0.0" reads as a sign where there is none.
  if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

// Zero gets a plus too: -0.04 with one decimal is "0.0" after Fixed has dropped the sign, and
// becomes "+0.0" here.
std::string Signed(double v, int decimals) {
  std::string s = Fixed(v, decimals);
  return s[0] == '-' ? s : "+" + s;
}

// The weights add up to 1, so a grey keeps its value and the ratio of two greys is their exposure
// ratio.
float Brightness(const TBGRAPixel128& c) { return 0.3f * c.R + 0.5f * c.G + 0.2f * c.B; }

// A table patch that counts as grey for the contrast and exposure figures.
bool IsGreyPatch(const TPatchgridPatch& p, float limit) { return std::fabs(p.A) < limit && std::fabs(p.B) < limit && p.L > 0; }

// Red goes into the low byte: (1, 0.5, 0) gives 0x0080FF. Values outside 0..1 are clamped first,
// so no channel spills into its neighbour.
uint32_t PackedOf(const TBGRAPixel128& c) {
  const auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return byte(c.R) | (byte(c.G) << 8) | (byte(c.B) << 16);
}

}  // namespace

const std::vector<std::string>& ChartTypeItems() {
  static const std::vector<std::string> items = {"X-Rite ColorChecker",
                                                 "X-Rite ColorChecker (Nov 2014+)",
                                                 "X-Rite Passport Photo (50)",
                                                 "X-Rite Digital SG",
                                                 "X-Rite Video",
                                                 "X-Rite Passport Video",
                                                 "DSC Labs OneShot",
                                                 "DSC Labs CGH",
                                                 "DSC Labs ChromaDuMonde 24",
                                                 "DSC Labs ChromaDuMonde 28",
                                                 "DataColor SpyderCheckr 24",
                                                 "DataColor SpyderCheckr",
                                                 "QPCard202/203",
                                                 "IT8.7",
                                                 "IT8.7 with Checkerboard",
                                                 "Custom",
                                                 "Load...",
                                                 "Save...",
                                                 "Color swatches"};
  return items;
}

const std::vector<std::string>& ChartMatchingMethodItems() {
  static const std::vector<std::string> items = {"White balance", "Matrix", "Offsets+Matrix", "Curves",
                                                 "Curves+Matrix", "A/B",    "3DLUT",          "Curves+3DLUT"};
  return items;
}

// Method 1 has a name of its own; the others reuse the selector's text. A number outside the list
// gives an empty string.
std::string ChartMatchingUndoName(int32_t method) {
  if (method == 1) return "Color matrix";
  const auto& items = ChartMatchingMethodItems();
  return method >= 0 && method < int32_t(items.size()) ? items[size_t(method)] : std::string();
}

// With 6 columns index 8 is "C2": 8 % 6 = 2 is the third letter, 8 / 6 + 1 = 2 the row. A negative
// index, which Measure uses for no patch, gives "-". Swatches have no columns and show the plain
// number.
std::string PatchgridPatchIndexToName(int32_t index, int32_t columns, bool swatchMode) {
  if (index < 0) return "-";
  if (swatchMode || columns <= 0) return std::to_string(index);
  const int32_t c = index % columns, row = index / columns + 1;
  std::string letters;
  if (c <= 25) {
    letters = char('A' + c);
  } else {
    // Two letters: codes c div 26 + 64 and c mod 26 + 65, so 26 is "AA" and 27 "AB".
    letters += char(std::min(c / 26 + 64, 90));
    letters += char(c % 26 + 65);
  }
  return letters + std::to_string(row);
}

// Takes the number at the start of the text and ignores what follows, so "1.5 stops" gives 1.5.
// The fixed format knows no exponent: "1e3" reads as 1. On failure value is left as it was.
bool ReadLenientNumber(const std::string& text, double& value) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  // from_chars accepts a minus sign but no plus, and Signed writes one.
  if (*first == '+') ++first;
  // from_chars reads the longest prefix that is a number, as the lenient reading wants.
  double v = 0;
  const auto result = std::from_chars(first, last, v, std::chars_format::fixed);
  if (result.ec != std::errc() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// Stricter than ReadLenientNumber: between the outer spaces the whole text must be an integer, so
// "3.5" and "12x" fail because the parse stops early. side is written only on success.
bool ParseCustomChartSide(const std::string& text, int32_t& side) {
  int32_t v = 0;
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  size_t j = text.find_last_not_of(' ');
  const auto result = std::from_chars(text.data() + i, text.data() + j + 1, v);
  if (result.ec != std::errc() || result.ptr != text.data() + j + 1) return false;
  if (v < 1 || v > kChartMaxCustomSide) return false;
  side = v;
  return true;
}

// Half plus a quarter of each channel plus 63, on all three bytes at once. The masks remove bits
// shifted in from the byte above. The largest sum is 127 + 63 + 63 = 253, so nothing carries over;
// black becomes 0x3F3F3F.
uint32_t LightenedLabelColor(uint32_t c) { return ((c >> 1) & 0x7F7F7F) + ((c >> 2) & 0x3F3F3F) + 0x3F3F3F; }

// Disposing here frees the pixels of a local pair on each return path, as CaptureHald needs with
// its several exits.
TChartPairs::~TChartPairs() {
  Source.Dispose();
  Reference.Dispose();
}

TChartTool::TChartTool() { Grid().Name = "ColorCheckerDisplacementGridBox"; }

TChartTool::~TChartTool() = default;

// Moves a Lab colour between WhitePoint and D50, the white of ICC connection spaces: to XYZ under
// the old white, through the adaptation, and back to Lab under the new one. toD50 picks the
// direction. The three values are changed in place.
void TChartTool::AdaptLab(float& L, float& a, float& b, bool toD50) const {
  const cmsCIExyY& d50 = *cmsD50_xyY();
  // With equal whites there is nothing to adapt, and the colour is spared the rounding of the way
  // through XYZ.
  if (std::abs(WhitePoint.x - d50.x) < 1e-6 && std::abs(WhitePoint.y - d50.y) < 1e-6) return;
  cmsCIEXYZ white, xyz, adapted;
  cmsxyY2XYZ(&white, &WhitePoint);
  const cmsCIEXYZ* from = toD50 ? &white : cmsD50_XYZ();
  const cmsCIEXYZ* to = toD50 ? cmsD50_XYZ() : &white;
  const cmsCIELab in{L, a, b};
  cmsLab2XYZ(from, &xyz, &in);
  cmsCIELab out{L, a, b};
  // The arguments are written only after this step, so a failed adaptation leaves the colour as it
  // came in.
  if (!cmsAdaptToIlluminant(&adapted, from, to, &xyz)) return;
  cmsXYZ2Lab(to, &out, &adapted);
  L = float(out.L), a = float(out.a), b = float(out.b);
}

// Lab is taken relative to WhitePoint and brought to D50 before either conversion. Alpha stays 0,
// the mark of an ignored pair, so a caller that stores the result as a reference has to set it.
TBGRAPixel128 TChartTool::LabToImage(float L, float a, float b) const {
  AdaptLab(L, a, b, true);
  TBGRAPixel128 p{0, 0, 0, 0};
  if (Transforms.LabToImage != nullptr) {
    const float in[3] = {L, a, b};
    float out[4] = {0, 0, 0, 0};  // RGBA floats: four written
    cmsDoTransform(Transforms.LabToImage, in, out, 1);
    p.R = out[0];
    p.G = out[1];
    p.B = out[2];
  } else {
    LABtoRGBSingle(L, a, b, p.R, p.G, p.B);
  }
  return p;
}

// The steps of LabToImage in reverse order: first the conversion, which gives Lab under D50, then
// the move to WhitePoint. In this order the result can be stored in the table.
void TChartTool::ImageToLab(const TBGRAPixel128& c, float& L, float& a, float& b) const {
  RGBSingleToLABCMS(c, Transforms.ImageToLab, L, a, b);
  AdaptLab(L, a, b, false);
}

// The reference is passed first. The 1994 formula is not symmetric, so swapping the two colours
// would change its figures.
float TChartTool::DeltaEOf(const TBGRAPixel128& r, const TBGRAPixel128& w) const {
  cmsHTRANSFORM t = Transforms.ImageToLab;
  switch (DeltaEKind) {
    case 1:
      return RGBCalcDeltaE94CMS(t, r.R, r.G, r.B, w.R, w.G, w.B);
    case 2:
      return RGBCalcDeltaE2000CMS(t, r.R, r.G, r.B, w.R, w.G, w.B);
    default:
      return RGBCalcDeltaE76CMS(t, r.R, r.G, r.B, w.R, w.G, w.B);
  }
}

// Refuses kChartCustom and everything above it. ChartType changes only after the table has loaded,
// so a failed load does not change the type.
bool TChartTool::ApplyBuiltInType(int32_t type) {
  if (type < 0 || type >= kChartCustom) return false;
  if (!LoadChartReferenceTable(Table, type)) return false;
  ChartType = type;
  InitializeGrid();
  return true;
}

// Gives every patch a colour of its own: L rises with the index from 10 to 99.9, b with the
// column. In a 4 x 3 chart patch 5 gets L = 5 / 11 * 89.9 + 10 = 50.9 and b = 1 / 4 * 80 - 40 =
// -20. A single patch takes L = 10, since count - 1 would divide by zero.
bool TChartTool::MakeCustom(int32_t columns, int32_t rows) {
  if (columns < 1 || rows < 1 || columns > kChartMaxCustomSide || rows > kChartMaxCustomSide) return false;
  Table.Clear();
  Table.Columns = columns;
  Table.Rows = rows;
  if (!Table.SetCount(columns * rows)) return false;
  const int32_t count = Table.Count;
  for (int32_t i = 0; i < count; ++i) {
    TPatchgridPatch& p = Table.Patches[size_t(i)];
    p.L = count > 1 ? float(i) / float(count - 1) * 89.9f + 10 : 10;
    p.A = -20;
    p.B = float(i % columns) / float(columns) * 80 - 40;
    p.Weight = 1.0f;
    p.Empty = false;
  }
  ChartType = kChartCustom;
  InitializeGrid();
  return true;
}

// Rebuilds the grid only after a good load. ChartType is not set here, so the caller has to do
// that.
bool TChartTool::LoadChartFile(const std::u16string& fileName) {
  const bool ok = Table.LoadPatchgrid(fileName);
  if (ok) InitializeGrid();
  return ok;
}

// Takes image rows, which grow downward, and stores grid bounds. A rectangle narrower than 6
// pixels counts as no view yet and gets a default square, so that PlaceGrid has an area to work
// in.
void TChartTool::SetVisibleRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (right - left < 6) {
    Grid().SetBounds(0, 0, 1000, 1000);
    return;
  }
  // Y runs from the bottom row up to the top row.
  Grid().SetBounds(left, GridY(bottom), right, GridY(top));
}

// Places the dots by bilinear interpolation between the four corners, so only the corners need to
// be right on entry. With 6 columns, column 2 has u = 2 / 5 = 0.4. A single row or column uses 0
// where the division would be by zero.
void TChartTool::SpreadBetweenCorners() {
  const int32_t cols = Grid().Cols, rows = Grid().Rows;
  if (cols < 1 || rows < 1) return;
  const TDotPoint c00 = Grid().Dots[0][0], c10 = Grid().Dots[size_t(cols - 1)][0];
  const TDotPoint c01 = Grid().Dots[0][size_t(rows - 1)], c11 = Grid().Dots[size_t(cols - 1)][size_t(rows - 1)];
  for (int32_t c = 0; c < cols; ++c)
    for (int32_t r = 0; r < rows; ++r) {
      const bool corner = (c == 0 || c == cols - 1) && (r == 0 || r == rows - 1);
      if (corner) continue;
      const double u = cols > 1 ? double(c) / (cols - 1) : 0, v = rows > 1 ? double(r) / (rows - 1) : 0;
      const double x = (1 - u) * (1 - v) * c00.X + u * (1 - v) * c10.X + (1 - u) * v * c01.X + u * v * c11.X;
      const double y = (1 - u) * (1 - v) * c00.Y + u * (1 - v) * c10.Y + (1 - u) * v * c01.Y + u * v * c11.Y;
      TDotPoint& d = Grid().Dots[size_t(c)][size_t(r)];
      d.X = int32_t(std::lround(x));
      d.Y = int32_t(std::lround(y));
    }
  Grid().Dirty = false;
}

// Centres the grid in the visible rectangle at about half its fitted size. In 600 x 400 with 6 x 4
// patches both steps are 100, so the corners lie 600 / 4 = 150 beside and 400 / 4 = 100 above and
// below the centre.
void TChartTool::PlaceGrid() {
  const int32_t cols = Grid().Cols, rows = Grid().Rows;
  if (cols < 1 || rows < 1) return;
  // In image rows: top = -MaxY, bottom = -MinY, so the first row lies at the top.
  const int32_t top = ImageRow(Grid().MaxY), bottom = ImageRow(Grid().MinY);
  int32_t step = (Grid().MaxX - Grid().MinX) / cols;
  const int32_t stepY = (bottom - top) / rows;
  // The shorter step serves both directions, so patches are evenly spaced and the grid fits the
  // narrower side.
  if (std::abs(stepY) < std::abs(step)) step = stepY;
  const int32_t a = std::abs(step);
  const int32_t cx = (Grid().MinX + Grid().MaxX) / 2, cy = (top + bottom) / 2;
  const int32_t x0 = cx - a * cols / 4, x1 = cx + a * cols / 4;
  const int32_t y0 = cy - a * rows / 4, y1 = cy + a * rows / 4;
  // Old pins go first, so that afterwards just the four corners are pinned.
  for (auto& column : Grid().Dots)
    for (TDotPoint& d : column) d.Pinned = 0;
  const auto corner = [&](int32_t c, int32_t r, int32_t x, int32_t y) {
    TDotPoint& d = Grid().Dots[size_t(c)][size_t(r)];
    d.X = x;
    d.Y = GridY(y);
    d.Pinned = 1;
  };
  corner(0, 0, x0, y0);
  corner(cols - 1, 0, x1, y0);
  corner(0, rows - 1, x0, y1);
  corner(cols - 1, rows - 1, x1, y1);
  SpreadBetweenCorners();
  Grid().StartDots = Grid().Dots;
}

// k holds x, y pairs in image rows for top left, bottom left, top right and bottom right.
// RotateGrid lists its corners in a different order.
void TChartTool::SetGridCorners(const int32_t (&k)[8]) {
  // Must come first: it gives the grid the table's size, and the corner indexes below depend on
  // that size.
  InitializeGrid();
  const int32_t cols = Grid().Cols, rows = Grid().Rows;
  if (cols < 1 || rows < 1) return;
  const auto corner = [&](int32_t c, int32_t r, int32_t x, int32_t y) {
    TDotPoint& d = Grid().Dots[size_t(c)][size_t(r)];
    d.X = x;
    d.Y = GridY(y);
    d.Pinned = 1;
  };
  corner(0, 0, k[0], k[1]);
  corner(0, rows - 1, k[2], k[3]);
  corner(cols - 1, 0, k[4], k[5]);
  corner(cols - 1, rows - 1, k[6], k[7]);
  SpreadBetweenCorners();
}

// Turns the patches by a quarter while the outline stays. For a positive direction each corner
// takes the place of the next one in screen order, so the top-left dot moves to where the top
// right was; a negative direction goes the other way.
void TChartTool::RotateGrid(int32_t direction) {
  const int32_t cols = Grid().Cols, rows = Grid().Rows;
  if (cols < 1 || rows < 1 || direction == 0) return;
  // Screen order of the corners: top left, top right, bottom right, bottom left.
  const std::pair<int32_t, int32_t> at[4] = {{0, 0}, {cols - 1, 0}, {cols - 1, rows - 1}, {0, rows - 1}};
  TDotPoint was[4];
  // All four positions are copied first, because the loop below overwrites dots that later corners
  // still have to read.
  for (int k = 0; k < 4; ++k) was[k] = Grid().Dots[size_t(at[k].first)][size_t(at[k].second)];
  for (auto& column : Grid().Dots)
    for (TDotPoint& d : column) d.Pinned = 0;
  for (int k = 0; k < 4; ++k) {
    // Adding 3 modulo 4 steps one corner back without a negative index.
    const TDotPoint& from = was[(k + (direction > 0 ? 1 : 3)) % 4];
    TDotPoint& d = Grid().Dots[size_t(at[k].first)][size_t(at[k].second)];
    d.X = from.X;
    d.Y = from.Y;
    d.Pinned = 1;
  }
  SpreadBetweenCorners();
}

// Replaces the table's Lab values with levels measured in the picture. kind chooses the reference
// patches: 0 black, 1 grey, anything else white. The colours are then read from pairs.Source, so
// the order of sampling, level step and this loop is fixed. False means the patch colours were not
// replaced.
bool TChartTool::SampleLevelsIntoTable(int32_t kind, const TImage64& image, const T3DLut* resultLut) {
  TChartPairs pairs;
  SampleChartColors(image, nullptr, true, pairs);
  const bool ok = kind == 0   ? SampleBlacks(Table, pairs.Source)
                  : kind == 1 ? SampleGreys(Table, pairs.Source)
                              : SampleWhites(Table, pairs.Source);
  // Without a valid compensation (too few black and white patches round the chart) the level
  // lists hold zeros: black is no level to give the patches.
  if (!ok || !Table.CompensationValid) return false;
  const bool lut = resultLut != nullptr && resultLut->PlaneR != nullptr;
  for (int32_t i = 0; i < Table.Count && i < pairs.Source.Size; ++i) {
    TPatchgridPatch& p = Table.Patches[size_t(i)];
    if (p.L <= 0) continue;
    TBGRAPixel128 c = pairs.Source.Data[i];
    // Goes through the LUT before the conversion to Lab, so the table describes the processed
    // picture when a LUT is given.
    if (lut) resultLut->ProcessColorTetrahedralSingle(c.R, c.G, c.B);
    // Through 8 bits, as a colour of the picture.
    for (float* v : {&c.R, &c.G, &c.B}) *v = float(std::lround(std::clamp(*v, 0.0f, 1.0f) * 255)) / 255;
    // Writes into the table, while the dots keep their old colours until InitializeGrid runs
    // again.
    ImageToLab(c, p.L, p.A, p.B);
  }
  return true;
}

std::vector<TBGRAPixel128> TChartTool::ShiftedKeptReferences() const {
  std::vector<TBGRAPixel128> out;
  const float factor = std::exp2(ExposureShift);
  for (int32_t k = 0; k < Kept.Reference.Size; ++k) {
    TBGRAPixel128 c = Kept.Reference.Data[k];
    // Ignored patches are left out, so a position in the result is not a patch index.
    if (c.A <= 0) continue;
    for (float* v : {&c.R, &c.G, &c.B})
      *v = std::clamp(LinearToGammaByKind(GammaKind, GammaToLinearByKind(GammaKind, *v) * factor), 0.0f, 1.0f);
    out.push_back(c);
  }
  return out;
}

// Brings the grid in line with the table: size, tags, position, then the colour of each dot.
// Positions survive the call while the size is unchanged and dot (0, 0) is pinned, so it can run
// after each exposure change without undoing a placed grid.
void TChartTool::InitializeGrid() {
  // Declared before the try block so that the handler can report the patch that was reached.
  int32_t d = 0;
  try {
    if (Table.Columns <= 0 || Table.Count <= 0) return;
    const int32_t cols = Table.Columns, rows = Table.Rows;
    if (cols * rows <= 0) return;
    // Positions of another size mean nothing for the new chart. Clearing this pin makes the test
    // below place the grid again, even if the dot outlives the resize.
    if ((Grid().Cols != cols || Grid().Rows != rows) && Grid().Cols > 0 && Grid().Rows > 0) Grid().Dots[0][0].Pinned = 0;
    if (Grid().Cols != cols || Grid().Rows != rows) Grid().SetSize(cols, rows);
    if (Grid().Tags.size() != size_t(cols)) Grid().Tags.assign(size_t(cols), std::vector<std::string>(size_t(rows)));
    if (Grid().Dots[0][0].Pinned == 0) PlaceGrid();
    const float factor = std::exp2(ExposureShift);
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c, ++d) {
        TDotPoint& dot = Grid().Dots[size_t(c)][size_t(r)];
        std::string& tag = Grid().Tags[size_t(c)][size_t(r)];
        tag.clear();
        // A table may hold fewer patches than columns times rows. The dots left over are hidden,
        // and SampleChartColors leaves them out by the same test.
        if (d >= Table.Count) {
          dot.Visible = 0;
          continue;
        }
        const TPatchgridPatch& p = Table.Patches[size_t(d)];
        if (ShowPatchTags) {
          // A patch that serves as a reference of a compensation map carries its own index there.
          const auto holds = [&](const TImage64& refs) {
            return refs.Data != nullptr && d < refs.Size && refs.Data[d].R == uint16_t(d);
          };
          // A role in a compensation map is shown before plain neutrality, so a neutral patch that
          // is also a black reference reads "B".
          if (holds(Table.BlackRefs)) tag = "B";
          else if (holds(Table.GreyRefs)) tag = "G";
          else if (holds(Table.WhiteRefs)) tag = "W";
          else if (p.Neutral) tag = "N";
        }
        TBGRAPixel128 colour = LabToImage(p.L, p.A, p.B);
        colour.R = std::min(GammaScaleLinear(GammaKind, colour.R, factor), 1.0f);
        colour.G = std::min(GammaScaleLinear(GammaKind, colour.G, factor), 1.0f);
        colour.B = std::min(GammaScaleLinear(GammaKind, colour.B, factor), 1.0f);
        uint32_t packed = PackedOf(colour);
        if (Transforms.ToDisplay) packed = Transforms.ToDisplay(packed);
        dot.Value = int32_t(packed);
        dot.Color = int32_t(packed);
        dot.Visible = p.Empty ? 0 : 1;
      }
    Grid().StartDots = Grid().Dots;
  } catch (...) {
    ShowMessageProc("Exception in InitializeColorCheckerGrid, N=" + std::to_string(d));
  }
}

// Same order as the table and the sampled images, so the result indexes all of them: column 2 of
// row 1 in a grid 6 wide is 8. -1 means no selection.
int32_t TChartTool::SelectedIndex() const {
  if (Grid().CurrentCol < 0 || Grid().CurrentRow < 0 || Grid().Cols <= 0) return -1;
  return Grid().CurrentRow * Grid().Cols + Grid().CurrentCol;
}

// Fills Source with averaged picture colours and Reference with the table's colours. The order is
// radius, references, averages, exposure estimate, exposure scaling, compensation, and each step
// uses what the earlier ones left. False comes back only in swatch mode, where the callback
// delivers both sides and the other steps are skipped. Besides pairs the call can change
// ExposureShift, NoiseLabel and the black and white levels.
bool TChartTool::SampleChartColors(const TImage64& image, const T3DLut* stage0, bool blackWhiteInterpolation,
                                   TChartPairs& pairs) {
  if (SwatchMode()) {
    pairs.Source.Dispose();
    pairs.Reference.Dispose();
    if (CollectSwatchColors) CollectSwatchColors(pairs.Source, pairs.Reference);
    pairs.NeutralFlags.assign(size_t(std::min(pairs.Source.Size, pairs.Reference.Size)), false);
    return false;
  }
  const int32_t cols = Grid().Cols, rows = Grid().Rows;
  pairs.Source.Realloc(std::max(cols, 0), std::max(rows, 0));
  pairs.Reference.Realloc(std::max(cols, 0), std::max(rows, 0));
  pairs.Source.Clear();
  pairs.Reference.Clear();
  const int32_t size = pairs.Source.Size;
  pairs.NeutralFlags.assign(size_t(std::max(size, 0)), false);
  if (size <= 0) return true;

  // Radius: a fifth of the smallest spacing between neighbouring enabled dots.
  double smallest = std::numeric_limits<double>::max();
  const auto enabled = [&](int32_t c, int32_t r) {
    const TDotPoint& d = Grid().Dots[size_t(c)][size_t(r)];
    return d.Visible != 0 && d.Disabled == 0;
  };
  for (int32_t c = 0; c < cols; ++c)
    for (int32_t r = 0; r < rows; ++r) {
      if (!enabled(c, r)) continue;
      const TDotPoint& d = Grid().Dots[size_t(c)][size_t(r)];
      if (c + 1 < cols && enabled(c + 1, r)) {
        const TDotPoint& e = Grid().Dots[size_t(c + 1)][size_t(r)];
        smallest = std::min(smallest, std::hypot(double(e.X - d.X), double(e.Y - d.Y)));
      }
      if (r + 1 < rows && enabled(c, r + 1)) {
        const TDotPoint& e = Grid().Dots[size_t(c)][size_t(r + 1)];
        smallest = std::min(smallest, std::hypot(double(e.X - d.X), double(e.Y - d.Y)));
      }
    }
  // A smallest spacing of 43 pixels gives 43 / 5 = 8, a square 17 wide that stays clear of the
  // patch borders when a dot is a little off. Without two enabled neighbours the radius is 0.
  const int32_t radius = smallest == std::numeric_limits<double>::max() ? 0 : int32_t(std::lround(smallest)) / 5;

  for (int32_t j = 0; j < size; ++j) {
    TBGRAPixel128& ref = pairs.Reference.Data[j];
    const int32_t c = j % cols, r = j / cols;
    const TDotPoint& dot = Grid().Dots[size_t(c)][size_t(r)];
    if (j >= Table.Count || Table.Patches[size_t(j)].Empty || dot.Disabled != 0) {
      ref = {0, 0, 0, 0};
      continue;
    }
    const TPatchgridPatch& p = Table.Patches[size_t(j)];
    ref = LabToImage(p.L, p.A, p.B);
    // The added 1 keeps a patch of weight 0 in play, since an alpha of 0 means ignored. Weight 1
    // gives alpha 2.
    ref.A = float(std::lround(p.Weight) + 1);
    pairs.NeutralFlags[size_t(j)] = p.Neutral;
  }

  // The squares of all patches in one go: their rows run on the loop threads.
  std::vector<TAverageSquare> squares;
  // patches[n] names the patch of squares[n]. The indexes rise, so one cursor in the loop below is
  // enough to match results to patches.
  std::vector<int32_t> patches;
  for (int32_t j = 0; j < size; ++j) {
    if (pairs.Reference.Data[j].A <= 0) continue;
    const TDotPoint& dot = Grid().Dots[size_t(j % cols)][size_t(j / cols)];
    squares.push_back({dot.X, ImageRow(dot.Y), radius});
    patches.push_back(j);
  }
  std::vector<TAverageResult> samples(squares.size());
  image.GetAverageColors(squares.data(), int32_t(squares.size()), samples.data());
  int64_t spreadSum = 0;
  for (int32_t j = 0, next = 0; j < size; ++j) {
    TBGRAPixel128& src = pairs.Source.Data[j];
    if (next >= int32_t(patches.size()) || patches[size_t(next)] != j) {
      src = {0, 0, 0, 0};
      continue;
    }
    const TRGBAPixel64 average = samples[size_t(next)].Average;
    const int32_t spread = samples[size_t(next)].Spread;
    ++next;
    src.R = average.R / 65535.0f;
    src.G = average.G / 65535.0f;
    src.B = average.B / 65535.0f;
    src.A = spread < 0 ? 0.0f : 1.0f;
    if (spread > 0) spreadSum += spread;
  }

  // Estimates the exposure from the neutral patches, or from all patches when the table has fewer
  // than four neutrals. It runs on the samples before the compensation and on references not yet
  // scaled, so an older shift does not enter the new one.
  if (AutoPreserveExposure) {
    const bool allPatches = Table.CountNeutrals() < 4;
    double ratioSum = 0;
    int32_t ratioCount = 0;
    for (int32_t j = 0; j < size && j < Table.Count; ++j) {
      if (!allPatches && !Table.Patches[size_t(j)].Neutral) continue;
      TBGRAPixel128 s = pairs.Source.Data[j], ref = pairs.Reference.Data[j];
      if (ref.A <= 0) continue;
      if (stage0 != nullptr && stage0->PlaneR != nullptr) stage0->ProcessColorTetrahedralSingle(s.R, s.G, s.B);
      // Both sides in linear light: a ratio of a decoded reference to an encoded source is no
      // exposure.
      for (TBGRAPixel128* c : {&s, &ref}) {
        c->R = GammaToLinearByKind(GammaKind, c->R);
        c->G = GammaToLinearByKind(GammaKind, c->G);
        c->B = GammaToLinearByKind(GammaKind, c->B);
      }
      const float rb = Brightness(ref), sb = Brightness(s);
      // Only middle tones count: noise rules near black, and values close to 1 may be clipped.
      // Either would distort the mean ratio.
      if (rb > 0.1f && rb < 0.8f && sb > 0.01f && sb < 0.8f) {
        ratioSum += rb / sb;
        ++ratioCount;
      }
    }
    // References at 0.4 over samples at 0.2 give a ratio of 2: the picture is one stop darker than
    // the table. The shift becomes -1, and the scaling below halves the references to meet the
    // picture. Without a usable patch the old shift stays.
    if (ratioSum > 0 && ratioCount > 0) ExposureShift = float(-std::log2(ratioSum / ratioCount));
    // The dots show the table under the current shift, so they are coloured again.
    InitializeGrid();
  }

  // With a shift of 0 the factor is exactly 1, and the references skip a needless trip through
  // decoding and encoding.
  const float factor = std::exp2(ExposureShift);
  if (factor != 1.0f)
    for (int32_t j = 0; j < size; ++j) {
      TBGRAPixel128& ref = pairs.Reference.Data[j];
      ref.R = GammaScaleLinear(GammaKind, ref.R, factor);
      ref.G = GammaScaleLinear(GammaKind, ref.G, factor);
      ref.B = GammaScaleLinear(GammaKind, ref.B, factor);
    }

  const int32_t dots = Grid().DotCount();
  if (dots > 0) NoiseLabel = "Noise: " + Fixed(double(spreadSum / dots) / 10, 1) + "%";

  if (blackWhiteInterpolation && Table.Count > 0)
    CompensateDeviations(Table, pairs.Source, BlackLevel, WhiteLevel, BlackIndex, WhiteIndex);
  return true;
}

// Samples into Kept, sends a copy through the result LUT and derives all figures and labels from
// the pairs. Kept stays unprocessed for ShiftedKeptReferences and NeutralLabelText. Valid is set
// only at the end, so the early returns do not set it.
TChartMeasurement TChartTool::Measure(const TImage64& image, const T3DLut* stage0, const T3DLut* resultLut,
                                      bool showBefore) {
  TChartMeasurement m;
  if (Table.Count <= 0 && !SwatchMode()) return m;
  int32_t i = 0;
  try {
    SampleChartColors(image, stage0, BlackWhiteInterpolation, Kept);
  } catch (...) {
    ShowMessageProc("Exception in CalculateColorCheckerDeltaE 2");
    return m;
  }
  if (Kept.Source.Size <= 0) return m;
  TImage128 work{};
  work.Alloc(Kept.Source.Width, Kept.Source.Height);
  work.Copy(Kept.Source);
  const bool swatches = SwatchMode();
  const int32_t columns = swatches ? 0 : Table.Columns;
  const int32_t selected = SelectedIndex();
  const int32_t count = std::min(Kept.Source.Size, Kept.Reference.Size);
  // -1 marks a patch that was not measured; a real difference is not negative.
  m.DeltaE.assign(size_t(std::max(count, 0)), -1.0f);
  double sum = 0, colourSum = 0, greySum = 0, ratioSum = 0;
  int32_t n = 0, colourCount = 0, greyCount = 0, ratioCount = 0;
  double minP = 1e30, maxP = -1e30, minQ = 1e30, maxQ = -1e30, minRatio = 1e30, maxRatio = -1e30;
  const auto linearSum = [&](const TBGRAPixel128& c) {
    return double(GammaToLinearByKind(GammaKind, c.R)) + GammaToLinearByKind(GammaKind, c.G) +
           GammaToLinearByKind(GammaKind, c.B);
  };
  try {
    for (i = 0; i < count; ++i) {
      TBGRAPixel128& w = work.Data[i];
      // Done before the alpha test, so ignored patches are processed too. The deviation step
      // further down compares work colours without looking at the reference's alpha, and would
      // otherwise mix processed with unprocessed values.
      if (!(showBefore || resultLut == nullptr || resultLut->PlaneR == nullptr))
        resultLut->ProcessColorTetrahedralSingle(w.R, w.G, w.B);
      const TBGRAPixel128& ref = Kept.Reference.Data[i];
      if (ref.A <= 0) continue;
      float d = 0;
      try {
        d = DeltaEOf(ref, w);
        // A non-finite difference takes the same way out as an exception; added to the sums, it
        // would spoil every average.
        if (!std::isfinite(d)) throw 0;
      } catch (...) {
        // A patch whose difference failed is left out of every sum.
        ShowMessageProc("Exception in CalculateColorCheckerDeltaE 1.1, I=" + std::to_string(i));
        continue;
      }
      m.DeltaE[size_t(i)] = d;
      // The index test lets the first measured patch in even when its difference is 0, so the
      // label has a patch to name.
      if (d > m.MaxDeltaE || m.MaxIndex < 0) {
        m.MaxDeltaE = d;
        m.MaxIndex = i;
      }
      if (!swatches && i / std::max(Grid().Cols, 1) < Grid().Rows) {
        TDotPoint& dot = Grid().Dots[size_t(i % Grid().Cols)][size_t(i / Grid().Cols)];
        dot.MarkColor = d > 1.5f && MarkBigDeltaE ? 255 : 0;
      }
      if (i == selected) m.SelectedDeltaE = d;
      sum += d;
      ++n;
      try {
        // Patches with a and b within 3 of zero feed the contrast and exposure figures and the
        // grey average; the rest go to the colour average. Swatches have no table entry to judge
        // by and count as coloured.
        if (!swatches && i < Table.Count && IsGreyPatch(Table.Patches[size_t(i)], 3)) {
          const double P = linearSum(w), Q = linearSum(ref);
          minP = std::min(minP, P);
          maxP = std::max(maxP, P);
          minQ = std::min(minQ, Q);
          maxQ = std::max(maxQ, Q);
          // A reference near black would make the ratio huge and drown the other patches.
          if (Q > 1e-6) {
            const double ratio = P / Q;
            ratioSum += ratio;
            ++ratioCount;
            minRatio = std::min(minRatio, ratio);
            maxRatio = std::max(maxRatio, ratio);
          }
          greySum += d;
          ++greyCount;
        } else {
          colourSum += d;
          ++colourCount;
        }
      } catch (...) {
        ShowMessageProc("Exception in CalculateColorCheckerDeltaE 1.2, I=" + std::to_string(i));
      }
    }
  } catch (...) {
    ShowMessageProc("Exception in CalculateColorCheckerDeltaE 1, I=" + std::to_string(i));
  }
  m.AverageDeltaE = n > 0 ? float(sum / n) : 0;
  m.ColorAverage = colourCount > 0 ? float(colourSum / colourCount) : 0;
  m.GreyAverage = greyCount > 0 ? float(greySum / greyCount) : 0;

  static const char* kinds[3] = {"76", "94", "00"};
  const std::string kind = kinds[std::clamp(DeltaEKind, 0, 2)];
  const auto refColour = [&](int32_t k) {
    return k >= 0 && k < Kept.Reference.Size ? LightenedLabelColor(PackedOf(Kept.Reference.Data[k])) : 0u;
  };
  const auto name = [&](int32_t k) { return PatchgridPatchIndexToName(k, columns, swatches); };
  if (LabelMode == 1) {
    m.DeltaELabel = "ColDE" + kind + ": " + Fixed(m.ColorAverage, 2);
    m.MaxDeltaELabel = "GreyDE" + kind + ": " + Fixed(m.GreyAverage, 2);
  } else {
    m.DeltaELabel = "AvgDE" + kind + ": " + Fixed(m.AverageDeltaE, 2);
    m.MaxDeltaELabel = "MaxDE: " + Fixed(m.MaxDeltaE, 2) + " (" + name(m.MaxIndex) + ")";
    m.MaxDeltaEColor = refColour(m.MaxIndex);
  }
  if (selected >= 0 && selected < Kept.Reference.Size) {
    m.SelectedVisible = true;
    m.SelectedDeltaELabel = "SelDE: " + Fixed(m.SelectedDeltaE, 2) + " (" + name(selected) + ")";
    m.SelectedColor = refColour(selected);
    m.SelectedCurrent = work.Data[selected];
    m.SelectedReference = Kept.Reference.Data[selected];
  }
  m.NeutralLabel = NeutralLabelText();

  // A darkest grey close to zero would give an endless contrast, so its range is made invalid and
  // the label reads N/A. Without grey patches the maximum is still -1e30, which ends the same way.
  // Sums of 2.4 and 0.15 give a ratio of 16, or 4 stops.
  if (minP < 1e-4) minP = 1, maxP = 0;
  if (minQ < 1e-4) minQ = 1, maxQ = 0;
  if (maxP > 0 && maxQ > 0)
    m.ContrastLabel = "Contrast: Cur:" + Fixed(std::log2(maxP / minP), 1) + " Ref: " + Fixed(std::log2(maxQ / minQ), 1) +
                      " stops";
  else
    m.ContrastLabel = "Contrast: N/A";

  // The logarithms need a positive mean, minimum and maximum. The dash printed otherwise is no
  // number, so ExposureOfLabel refuses it.
  if (ratioCount == 0 || ratioSum <= 0.001 || !(minRatio > 0) || !(maxRatio > 0))
    m.ExposureLabel = "Exposure: -";
  else
    m.ExposureLabel = "Exposure: " + Fixed(std::log2(ratioSum / ratioCount), 1) + " (" +
                      Signed(std::log2(minRatio), 1) + ".." + Signed(std::log2(maxRatio), 1) + ")";

  // Unevenness: the spread of the processed brightness over repeated grey patches.
  double D = 0;
  try {
    // Alpha in this private copy now means not yet grouped. Kept is not affected.
    for (int32_t k = 0; k < count; ++k) work.Data[k].A = 1;
    if (!swatches)
      for (int32_t g = 0; g < count && g < Table.Count; ++g) {
        const TPatchgridPatch& pg = Table.Patches[size_t(g)];
        // A patch that already belongs to a group does not open another, so each set of equal
        // greys is measured once.
        if (!IsGreyPatch(pg, 1.5f) || work.Data[g].A <= 0) continue;
        double lo = 1e30, hi = -1e30;
        for (int32_t k = 0; k < count && k < Table.Count; ++k) {
          const TPatchgridPatch& pk = Table.Patches[size_t(k)];
          if (pk.L <= 0 || std::fabs(pk.L - pg.L) >= 0.8f || std::fabs(pk.A - pg.A) >= 0.8f ||
              std::fabs(pk.B - pg.B) >= 0.8f)
            continue;
          const double P = linearSum(work.Data[k]);
          lo = std::min(lo, P);
          hi = std::max(hi, P);
          work.Data[k].A = 0;
        }
        // A grey that occurs once has hi equal to lo, gives 1 and leaves the label at dashes. Sums
        // of 1.5 and 1.2 give 1.25, which is shown as log2(1.25) = 0.32.
        if (lo > 0 && lo < 1e30) D = std::max(D, hi / lo);
      }
  } catch (...) {
    ShowMessageProc("Exception in CalculateColorCheckerDeltaE 4, I=" + std::to_string(i));
  }
  std::string bw = "B:" + std::to_string(std::lround(BlackLevel * 255)) + "(" + name(BlackIndex) + ")" +
                   " W:" + std::to_string(std::lround(WhiteLevel * 255)) + "(" + name(WhiteIndex) + ")";
  if (!BlackWhiteInterpolation) bw += " [disabled]";
  m.DeviationLabel = D > 1 ? "Deviation: " + Fixed(std::log2(D), 2) + " exp " + bw : "Deviation: --- " + bw;
  work.Dispose();
  m.Valid = true;
  return m;
}

// With fewer than two selected dots the current patch decides, by the flags of the last sampling.
// A larger selection is judged by the table, and a mixture gives "Various". Selected dots beyond
// the table are passed over.
std::string TChartTool::NeutralLabelText() const {
  const int32_t current = SelectedIndex();
  const auto neutralOf = [&](int32_t k) { return k < int32_t(Kept.NeutralFlags.size()) && Kept.NeutralFlags[size_t(k)]; };
  if (Grid().SelectedCount() < 2 && current >= 0 && current < Kept.Reference.Size)
    return neutralOf(current) ? "Neutral" : "Colored";
  bool neutral = false, coloured = false;
  for (int32_t c = 0; c < Grid().Cols; ++c)
    for (int32_t r = 0; r < Grid().Rows; ++r) {
      if (Grid().Dots[size_t(c)][size_t(r)].Selected == 0) continue;
      const int32_t k = r * Grid().Cols + c;
      if (k >= Table.Count) continue;
      (Table.Patches[size_t(k)].Neutral ? neutral : coloured) = true;
    }
  if (neutral && coloured) return "Various";
  if (neutral) return "Neutral";
  if (coloured) return "Colored";
  return "No selection";
}

// Text without a leading number changes neither the shift nor the grid.
bool TChartTool::SetExposureShiftFromText(const std::string& text) {
  double v = 0;
  if (!ReadLenientNumber(text, v)) return false;
  ExposureShift = float(v);
  InitializeGrid();
  return true;
}

// Reads back what Measure wrote: "Exposure: 1.3 (+1.1..+1.5)" gives 1.3, because the lenient
// reading stops at the space. value is untouched on failure.
bool TChartTool::ExposureOfLabel(const std::string& label, double& value) {
  const std::string prefix = "Exposure: ";
  const size_t at = label.find(prefix);
  if (at == std::string::npos) return false;
  return ReadLenientNumber(label.substr(at + prefix.size()), value);
}

// The flat chart's patch centres are one projective image of the 6 x 4 lattice: the least-
// squares map through all 24 located centres (h33 = 1, the points taken about their mean and
// scaled) evens out the error of each, which comes from the halved picture and its noise. The
// points are kept as located when the fit fails or a point lies off it by more than a quarter
// of the patch step (a chart that is not flat, or a point the finder took from elsewhere).
void SnapToFittedLattice(TPatchgridPoints& points) {
  double mx = 0, my = 0;
  for (const TPatchgridPoint& p : points) mx += p.X, my += p.Y;
  mx /= 24, my /= 24;
  double spread = 0;
  for (const TPatchgridPoint& p : points) spread += (p.X - mx) * (p.X - mx) + (p.Y - my) * (p.Y - my);
  // Root mean square distance from the mean. Dividing by it brings the coordinates near 1; with
  // raw pixel values in the thousands the sums of squares below would differ so much in size that
  // the solution loses precision.
  spread = std::sqrt(spread / 24);
  // All points in one place give no lattice; the negated test also catches NaN.
  if (!(spread > 0)) return;
  // Normal equations of x (g c + h r + 1) = a c + b r + t and likewise for y.
  double n[8][9] = {};
  for (int32_t k = 0; k < 24; ++k) {
    // Point k lies in column k % 6 and row k / 6 by integer division: 8 is column 2, row 1.
    const double c = k % 6, r = k / 6;
    const double x = (points[size_t(k)].X - mx) / spread, y = (points[size_t(k)].Y - my) / spread;
    // Multiplying out the denominator makes the equations linear: a c + b r + t - x c g - x r h =
    // x. Each point gives two, so 48 equations determine eight unknowns.
    const double rows[2][9] = {{c, r, 1, 0, 0, 0, -x * c, -x * r, x}, {0, 0, 0, c, r, 1, -y * c, -y * r, y}};
    for (const auto& row : rows)
      for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 9; ++j) n[i][j] += row[i] * row[j];
  }
  // Gauss-Jordan elimination with the largest pivot of the column. It clears the column above and
  // below the pivot, so each unknown is one division afterwards. A vanishing pivot leaves the
  // points as located.
  for (int i = 0; i < 8; ++i) {
    int pivot = i;
    for (int k = i + 1; k < 8; ++k)
      if (std::fabs(n[k][i]) > std::fabs(n[pivot][i])) pivot = k;
    if (!(std::fabs(n[pivot][i]) > 1e-12)) return;
    std::swap(n[i], n[pivot]);
    for (int k = 0; k < 8; ++k) {
      if (k == i) continue;
      const double f = n[k][i] / n[i][i];
      for (int j = i; j < 9; ++j) n[k][j] -= f * n[i][j];
    }
  }
  double h[8];
  for (int i = 0; i < 8; ++i) h[i] = n[i][8] / n[i][i];
  TPatchgridPoints fitted{};
  double step = 0, worst = 0;
  const auto map = [&](double c, double r, double& x, double& y) {
    // The shared denominator carries the perspective. The scaling and the mean taken out before
    // the fit are put back here.
    const double w = h[6] * c + h[7] * r + 1;
    x = (h[0] * c + h[1] * r + h[2]) / w * spread + mx;
    y = (h[3] * c + h[4] * r + h[5]) / w * spread + my;
  };
  for (int32_t k = 0; k < 24; ++k) {
    double x, y, nx, ny;
    map(k % 6, k / 6, x, y);
    // The neighbour one column to the right gives the local step. For the last column this is
    // column 6, outside the chart, where the map still has a value.
    map(k % 6 + 1, k / 6, nx, ny);
    // Keeps the rounding below within 32 bits when the denominator comes close to zero.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e9 || std::fabs(y) > 1e9) return;
    step += std::hypot(nx - x, ny - y) / 24;
    worst = std::max(worst, std::hypot(x - points[size_t(k)].X, y - points[size_t(k)].Y));
    fitted[size_t(k)] = {int32_t(std::lround(x)), int32_t(std::lround(y))};
  }
  // A mean step of 40 pixels lets the worst point lie 10 off. Beyond that nothing is written, so
  // the caller never gets a half-fitted set.
  if (!(worst <= step / 4)) return;
  points = fitted;
}

// Moves each centre to the centroid of the pixels that resemble its patch more than the gap around
// it. The centres must be nearly right already, since both colours are read relative to them. A
// point that fails a test keeps its place and is left to the lattice fit that follows.
void RefineCentresOnImage(const TImage32& image, TPatchgridPoints& points) {
  if (image.Data == nullptr || image.Width <= 0 || image.Height <= 0) return;
  double pitch = 0;
  // Five horizontal neighbours in each of four rows make 20 distances, so the sum is their mean.
  for (int32_t k = 0; k < 24; ++k)
    if (k % 6 < 5) pitch += std::hypot(points[size_t(k + 1)].X - points[size_t(k)].X, points[size_t(k + 1)].Y - points[size_t(k)].Y) / 20;
  // A patch is 0.8 of the step, the gap 0.2: a window of 0.96 steps about a centre a little
  // off holds the whole patch and part of its gap, and no other patch.
  const int32_t half = int32_t(pitch * 0.48), core = int32_t(pitch / 8), ring = int32_t(pitch * 0.44);
  // A pitch of 60 gives half 28, core 7 and ring 26. Below a pitch of 16 the core is under 2
  // pixels, too few for a steady patch colour.
  if (core < 2) return;
  for (TPatchgridPoint& point : points) {
    const int32_t x0 = point.X - half, x1 = point.X + half, y0 = point.Y - half, y1 = point.Y + half;
    // A window that crosses the edge is skipped whole, so the pixel loops need no bounds test.
    if (x0 < 0 || y0 < 0 || x1 >= image.Width || y1 >= image.Height) continue;
    // The patch's colour from its middle, the gap's from the window's rim.
    int64_t patch[3] = {0, 0, 0}, gap[3] = {0, 0, 0}, np = 0, ng = 0;
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        const int32_t dx = std::abs(x - point.X), dy = std::abs(y - point.Y);
        const TBGRAPixel32& p = image.Data[int64_t(y) * image.Width + x];
        if (dx <= core && dy <= core) patch[0] += p.R, patch[1] += p.G, patch[2] += p.B, ++np;
        else if (dx > ring || dy > ring) gap[0] += p.R, gap[1] += p.G, gap[2] += p.B, ++ng;
      }
    if (np == 0 || ng == 0) continue;
    double pc[3], gc[3], contrast = 0;
    for (int k = 0; k < 3; ++k) pc[k] = double(patch[k]) / np, gc[k] = double(gap[k]) / ng, contrast += std::fabs(pc[k] - gc[k]);
    // Too close to the gap's colour for the noise of a photo: the lattice places it.
    if (contrast < 24) continue;
    double sx = 0, sy = 0, n = 0;
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        const TBGRAPixel32& p = image.Data[int64_t(y) * image.Width + x];
        double toPatch = 0, toGap = 0;
        const double c[3] = {double(p.R), double(p.G), double(p.B)};
        for (int k = 0; k < 3; ++k) toPatch += std::fabs(c[k] - pc[k]), toGap += std::fabs(c[k] - gc[k]);
        // A tie counts as gap. The pixels between core and rim, which took no part in the two mean
        // colours, are sorted here as well.
        if (toPatch < toGap) sx += x, sy += y, n += 1;
      }
    // The patch's pixels make most of the window; far fewer means the window missed it.
    if (n < 0.4 * (2.0 * half + 1) * (2.0 * half + 1)) continue;
    point = {int32_t(std::lround(sx / n)), int32_t(std::lround(sy / n))};
  }
}

// Works on 24 points in six columns and four rows. If the finder fails, the grid keeps its state.
// Points outside a smaller grid are skipped, and dots beyond the lattice in a larger one are not
// moved.
bool TChartTool::DetectPatchgrid(const TImage32& image) {
  TPatchgridPoints points{};
  if (!PatchgridLocateChart(image, ChartType, points)) return false;
  // The finder saw a halved picture: each centre is refined on the full one as the centroid of
  // its patch, then all are laid on their fitted lattice.
  SnapToFittedLattice(points);
  RefineCentresOnImage(image, points);
  SnapToFittedLattice(points);
  for (int32_t k = 0; k < 24; ++k) {
    const int32_t c = k % 6, r = k / 6;
    if (c >= Grid().Cols || r >= Grid().Rows) continue;
    TDotPoint& d = Grid().Dots[size_t(c)][size_t(r)];
    d.X = points[size_t(k)].X;
    d.Y = GridY(points[size_t(k)].Y);
    // The pin on dot (0, 0) is what keeps the next InitializeGrid from placing the grid anew.
    d.Pinned = 1;
  }
  return true;
}

namespace {

// The largest step between neighbouring nodes along any axis, averaged over the three planes.
double LutRoughness(const T3DLut& lut) {
  const int32_t n = lut.NumLevels;
  if (n < 2 || lut.PlaneR == nullptr) return 0;
  double total = 0;
  for (const float* plane : {lut.PlaneR, lut.PlaneG, lut.PlaneB}) {
    double worst = 0;
    for (int32_t b = 0; b < n; ++b)
      for (int32_t g = 0; g < n; ++g)
        for (int32_t r = 0; r < n; ++r) {
          const float v = lut.GetVal(plane, b, g, r);
          // Looking only at the next node along each axis compares each neighbouring pair once.
          if (r + 1 < n) worst = std::max(worst, double(std::fabs(lut.GetVal(plane, b, g, r + 1) - v)));
          if (g + 1 < n) worst = std::max(worst, double(std::fabs(lut.GetVal(plane, b, g + 1, r) - v)));
          if (b + 1 < n) worst = std::max(worst, double(std::fabs(lut.GetVal(plane, b + 1, g, r) - v)));
        }
    total += worst;
  }
  return total / 3;
}

}  // namespace

// Reads a LUT from a photographed chart whose patches are its nodes. An empty string means
// success; on an error message lut has not been written.
std::string TChartTool::CaptureHald(const TImage64& image, bool blackLevels, T3DLut& lut) {
  if (Grid().Cols != Grid().Rows) return "Can not capture HALD from this Chart Grid: HALD should have square shape";
  const int32_t side = Grid().Cols;
  // A square chart holds a cube of nodes: 27 x 27 = 729 = 9^3 and 125 x 125 = 15625 = 25^3. A side
  // of 31 is 27 plus the four marker lines removed below.
  if (side != 27 && side != 31 && side != 125)
    return "Can not capture HALD from this Chart Grid: HALD Size should be 27x27 or 125x125";
  if (Table.Columns == 31 && Table.Rows == 31 && Table.Count >= 31 * 31) {
    const auto marker = [](int32_t k) { return k == 0 || k == 10 || k == 20 || k == 30; };
    for (int32_t j = 0; j < 31; ++j)
      for (int32_t i = 0; i < 31; ++i) {
        // Patches on the marker rows and columns become neutral table entries before the sampling,
        // so that its compensation can use them.
        if (!marker(i) && !marker(j)) continue;
        TPatchgridPatch& p = Table.Patch(i, j);
        p.Neutral = true;
        p.A = 0;
        p.B = 0;
        // L cycles through 5, 50 and 95 along the markers. Adding 30 keeps the remainder from
        // going negative, as i - j can be -30: (0, 0) gives 5 and (1, 0) gives 50.
        p.L = float(((i - j + 30) % 3) * 45 + 5);
      }
  }
  TChartPairs pairs;
  SampleChartColors(image, nullptr, BlackWhiteInterpolation, pairs);
  TImage128& source = pairs.Source;
  if (blackLevels) SampleBlacks(Table, source);
  if (source.Width == 31 && source.Height == 31) {
    // From the highest index down, because deleting row 0 first would move the other markers. 27 x
    // 27 patches remain.
    for (int32_t k : {30, 20, 10, 0}) source.DeleteRow(k);
    for (int32_t k : {30, 20, 10, 0}) source.DeleteColumn(k);
  }
  T3DLut hald, tiled;
  const bool haldOk = hald.LoadFromHaldImage128(source, false);
  const bool tiledOk = tiled.LoadFromGPUImage128(source, false);
  if (!haldOk && !tiledOk) return "T3DLut.LoadFromHaldImage: Incorrect image size";
  // The same pixels may be readable in both node layouts. Read in the wrong one, neighbouring
  // nodes come from unrelated colours and jump, so the smoother result is taken; a tie goes to the
  // tiled one.
  const bool useTiled = tiledOk && (!haldOk || LutRoughness(tiled) <= LutRoughness(hald));
  lut.CopyFrom(useTiled ? &tiled : &hald);
  InitializeGrid();
  return {};
}

// Clamps the samples in place, also when it then returns the message. An empty image counts as all
// zero.
std::string CheckMatchingSources(TImage128& s) {
  bool any = false;
  for (int32_t k = 0; k < s.Size; ++k) {
    TBGRAPixel128& c = s.Data[k];
    c.R = std::clamp(c.R, 0.0f, 1.0f);
    c.G = std::clamp(c.G, 0.0f, 1.0f);
    c.B = std::clamp(c.B, 0.0f, 1.0f);
    if (c.R > 1e-6f || c.G > 1e-6f || c.B > 1e-6f) any = true;
  }
  return any ? std::string() : std::string("All source data is zero. Can not continue.");
}

// i is the pair that stays and j the one to be ignored, which matches what DropContradictingPairs
// does with them.
std::string DuplicateColorsWarning(const TImage128& s, const TImage128& d, int32_t i, int32_t j,
                                   const std::string& nameI, const std::string& nameJ) {
  const auto colour = [](const TBGRAPixel128& c) {
    return "(" + Fixed(c.R, 3) + ", " + Fixed(c.G, 3) + ", " + Fixed(c.B, 3) + ")";
  };
  return _("Source image has duplicate colors, that should become different in resulting image. This is "
           "impossible. Please check your source image. Maybe your chart grid is rotated?") +
         "\n(" + nameI + ") " + colour(s.Data[i]) + " -> " + colour(d.Data[i]) + " and \n(" + nameJ + ") " +
         colour(s.Data[j]) + " -> " + colour(d.Data[j]) + "\n" + _("Second color will be ignored");
}

// Reports each contradiction through ask and takes its second pair out. False means that ask
// wanted to stop; true means that no contradiction was left or the rounds ran out.
bool DropContradictingPairs(const TImage128& sources, TImage128& references,
                            const std::function<bool(int32_t i, int32_t j)>& ask) {
  // Each found pair loses its second reference, so the search ends after at most Size rounds.
  for (int32_t round = 0; round <= references.Size; ++round) {
    int32_t i = -1, j = -1;
    if (!FindContradictingColorPairs(sources, references, i, j)) return true;
    const bool ok = ask(i, j);
    // Done before the answer is looked at, so this pair is out even when ask returns false.
    references.Data[j].A = 0;
    if (!ok) return false;
  }
  return true;
}

// Rises by 0.1 per unit up to 5 and by 0.3 beyond: 4 gives 0.4, 5 gives 0.5 and 10 gives 1 + 1 =
// 2.
float MatchingExtrapolationLimit(int32_t p) { return std::max(0.0f, p / 10.0f * 2 - 1) + p / 10.0f; }

// Fits in two stages: exposure with its offsets first, then a matrix for what the exposure leaves.
// Both sides must be in linear light. The fit works on copies, so the caller's images are not
// changed.
TChartFit FitChartPairs(const TImage128& linearSources, const TImage128& linearReferences, const float (&offsets)[3],
                        bool fitOffsets, bool doMatrix, const std::function<void(int32_t)>& progress) {
  TChartFit fit;
  const int32_t n = std::min(linearSources.Size, linearReferences.Size);
  TImage128 m{}, o{};
  m.Alloc(std::max(n, 0), n > 0 ? 1 : 0);
  o.Alloc(std::max(n, 0), n > 0 ? 1 : 0);
  for (int32_t k = 0; k < n; ++k) {
    m.Data[k] = linearSources.Data[k];
    o.Data[k] = linearReferences.Data[k];
    const TBGRAPixel128& c = m.Data[k];
    // A source this dark in all channels says nothing about ratios, so both sides are zeroed
    // together with their alpha.
    if (c.R < 0.005f && c.G < 0.005f && c.B < 0.005f) m.Data[k] = o.Data[k] = {0, 0, 0, 0};
  }
  for (int i = 0; i < 3; ++i) fit.Exposure.Offsets[i] = offsets[i];
  // Seeded: the same chart gives the same grade every time.
  std::mt19937 random(20141105u);
  fit.ExposureFound = FitChartExposure(m, o, fit.Exposure, progress, fitOffsets, random);
  for (int32_t k = 0; k < n; ++k) {
    TBGRAPixel128& c = m.Data[k];
    // The samples go through the fitted exposure, offsets before matrix, so that FitChartMatrix
    // sees only the remaining error.
    c.R += fit.Exposure.Offsets[0];
    c.G += fit.Exposure.Offsets[1];
    c.B += fit.Exposure.Offsets[2];
    MatrixApplyRGB(fit.Exposure, c.R, c.G, c.B);
    TBGRAPixel128& r = o.Data[k];
    const float mx = std::max({r.R, r.G, r.B}), mn = std::min({r.R, r.G, r.B});
    // Greys get alpha 0 for the matrix fit. (0.5, 0.5, 0.5) gives 0 and is marked, while (0.5,
    // 0.499, 0.5) gives 0.001 / 0.85 = 0.0012 and stays. The 0.35 keeps the division defined for
    // black.
    if ((mx - mn) / (mx + 0.35f) < 0.001f) r.A = 0;
  }
  if (doMatrix) FitChartMatrix(m, o, fit.Matrix);
  m.Dispose();
  o.Dispose();
  // The exposure acts first, so its matrix stands on the right of the product; swapping the
  // factors would give a different grade.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double v = 0;
      for (int k = 0; k < 3; ++k) v += fit.Matrix.M[r * 3 + k] * fit.Exposure.M[k * 3 + c];
      fit.Combined.M[r * 3 + c] = v;
    }
  // The offsets are added before both matrices and carry over unchanged.
  for (int i = 0; i < 3; ++i) fit.Combined.Offsets[i] = fit.Exposure.Offsets[i];
  return fit;
}

}  // namespace chromlet
