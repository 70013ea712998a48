// Chart lighting compensation: dark, middle and bright neutral maps over the chart grid, built
// from the neutral patches spread across it, and the sampled colours corrected through them.
// Map cell = patch index (column + Columns × row); colours R, G, B 0..1.
#include "matching/ColorChecker.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>

#include "core/ShowMessageUniversal.h"
#include "platform/SettingsStore.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

constexpr uint16_t kNoRef = 0xFFFF;
constexpr float kLevelTolerance = 3;  // |L − level| below this makes a reference
constexpr int32_t kMaxRing = 100;
// Smallest white minus black difference allowed in any channel of a cell. That difference is the
// divisor of the correction, so it has to stay clear of 0.
constexpr float kMinMapSpread = 0.01f;

// Set by the first reported map failure and not reset here, so the message appears once per run
// however many charts fail.
std::atomic<bool> gMapFailureShown{false};

bool IsReference(const TPatchgridPatch& p, float level) {
  return p.Neutral && !p.Empty && std::fabs(p.L - level) < kLevelTolerance;
}

// Gives an empty string when the key or value is absent or the store throws, so the failure
// message built around it can still be shown.
std::string SupportAddress() {
  try {
    TSettingsStore store;
    if (!store.OpenKey(kChartSupportSettingsKey, false)) return {};
    return store.ReadString(kChartSupportAddressValue).value_or(std::string());
  } catch (...) {
    return {};
  }
}

float& Of(TBGRAPixel128& p, int c) { return c == 0 ? p.R : c == 1 ? p.G : p.B; }
float Of(const TBGRAPixel128& p, int c) { return c == 0 ? p.R : c == 1 ? p.G : p.B; }

bool SampleMap(const TPatchgridTable& table, const TImage128& map, TImage128& colors, const char* name) {
  // Widened before multiplying, so a large grid does not overflow 32 bits. The comparison also
  // refuses a map whose cell count no longer matches the table.
  const int64_t cells = int64_t(table.Columns) * table.Rows;
  if (!map.Data || map.Size <= 0 || cells != map.Size) {
    ShowMessageProc(std::string("Error in TPatchgridTable.") + name + " - Data is nil");
    return false;
  }
  if (colors.Size != map.Size || !colors.Data) {
    colors.Realloc(table.Columns, table.Rows);
    colors.Clear();
  }
  for (int32_t i = 0; i < map.Size; ++i) {
    colors.Data[i].R = map.Data[i].R;
    colors.Data[i].G = map.Data[i].G;
    colors.Data[i].B = map.Data[i].B;
  }
  return true;
}

}  // namespace

// Works in three passes: references spread outwards in square rings and claim slots in the cells
// they reach, cells with three slots get a weighted colour, and other cells copy a neighbour. Both
// images must already have the grid's size, with every slot at kNoRef except R of a reference's
// own cell, which holds its own index.
void FillCompensationMap(const TPatchgridTable& table, TImage64& refs, TImage128& map, int32_t& failRow,
                         int32_t& failColumn, const TImage128& sampled, float levelL) {
  failRow = -1;
  failColumn = -1;
  const int32_t cols = table.Columns, rows = table.Rows;
  const auto rowOf = [&](uint16_t idx) { return int32_t(idx) / cols; };
  const auto colOf = [&](uint16_t idx) { return int32_t(idx) % cols; };
  std::vector<int32_t> references;
  // The list runs down each column in turn. This order decides ties: of two references equally far
  // from a cell, the earlier one takes the free slot.
  for (int32_t c = 0; c < cols; ++c)
    for (int32_t r = 0; r < rows; ++r)
      if (IsReference(table.Patches[size_t(c + cols * r)], levelL)) references.push_back(c + cols * r);

  bool assigned = true;
  // Stops after the first ring in which no reference claimed a slot, or after kMaxRing.
  for (int32_t ring = 1; ring <= kMaxRing && assigned; ++ring) {
    assigned = false;
    for (const int32_t p : references) {
      const int32_t pc = p % cols, pr = p / cols;
      auto visit = [&](int32_t dx, int32_t dy) {
        const int32_t x = pc + dx, y = pr + dy;
        if (x < 0 || y < 0 || x >= cols || y >= rows) return;
        TRGBAPixel64& cell = refs.Data[x + cols * y];
        // Slots fill in the order R, G, B while the rings grow, so R holds the nearest reference.
        // A reference meets a given cell in one ring only and once within it, so the three indices
        // of a cell differ.
        if (cell.R == kNoRef) {
          cell.R = uint16_t(p);
        } else if (cell.G == kNoRef) {
          cell.G = uint16_t(p);
        } else if (cell.B == kNoRef) {
          // Three references in one row or one column span no triangle and would give no usable
          // weights. At least one must also lie in the cell's row or a later one: for a cell in
          // row 2, references in rows 0, 0 and 1 are refused. The slot then stays free for another
          // candidate.
          const bool sameRow = rowOf(cell.R) == pr && rowOf(cell.G) == pr;
          const bool sameColumn = colOf(cell.R) == pc && colOf(cell.G) == pc;
          const bool below = rowOf(cell.R) >= y || rowOf(cell.G) >= y || pr >= y;
          if (sameRow || sameColumn || !below) return;
          cell.B = uint16_t(p);
        } else {
          return;
        }
        assigned = true;
      };
      // Each side leaves out one corner that another side covers, so no cell is visited twice.
      // Ring 1 gives 2 cells per side, 8 in all.
      for (int32_t dx = -ring; dx <= ring - 1; ++dx) visit(dx, -ring);
      for (int32_t dx = -ring + 1; dx <= ring; ++dx) visit(dx, ring);
      for (int32_t dy = -ring; dy <= ring - 1; ++dy) visit(ring, dy);
      for (int32_t dy = -ring + 1; dy <= ring; ++dy) visit(-ring, dy);
    }
  }

  auto full = [&](int32_t c, int32_t r) {
    const TRGBAPixel64& cell = refs.Data[c + cols * r];
    return cell.R != kNoRef && cell.G != kNoRef && cell.B != kNoRef;
  };
  for (int32_t c = 0; c < cols; ++c)
    for (int32_t r = 0; r < rows; ++r) {
      if (!full(c, r)) continue;
      const TRGBAPixel64 cell = refs.Data[c + cols * r];
      const uint16_t ids[3] = {cell.R, cell.G, cell.B};
      TFloatPoint pt[3];
      for (int k = 0; k < 3; ++k) pt[k] = {float(rowOf(ids[k])), float(colOf(ids[k]))};
      float w1, w2, w3;
      BarycentricCoordinates({float(r), float(c)}, pt[0], pt[1], pt[2], w1, w2, w3);
      // The cell lies beyond the first reference, away from the second, so the first reference's
      // colour is used alone instead of extrapolating.
      if (w2 < 0 && w1 >= 1) w1 = 1, w2 = 0, w3 = 0;
      // A negative second weight is removed and shared by the other two, which keeps the sum:
      // 0.75, -0.5, 0.75 becomes 0.5, 0, 0.5.
      if (w2 < 0) {
        w1 += w2 / 2;
        w3 += w2 / 2;
        w2 = 0;
      }
      // Two negative weights are halved and the second takes the other halves, so -0.4, 1.8, -0.4
      // becomes -0.2, 1.4, -0.2. The second must be computed first, while w1 and w3 still hold
      // their old values.
      if (w3 < 0 && w1 < 0) {
        w2 = w1 / 2 + w2 + w3 / 2;
        w1 = w1 / 2;
        w3 = w3 / 2;
      }
      TBGRAPixel128& m = map.Data[c + cols * r];
      const TBGRAPixel128 &a = sampled.Data[ids[0]], &b = sampled.Data[ids[1]], &d = sampled.Data[ids[2]];
      m.R = w1 * a.R + w2 * b.R + w3 * d.R;
      m.G = w1 * a.G + w2 * b.G + w3 * d.G;
      m.B = w1 * a.B + w2 * b.B + w3 * d.B;
    }

  // Sources must have three references of their own, so a copied colour is not passed on to
  // further cells. The first match wins in the order left, above, right, below.
  for (int32_t c = 1; c < cols; ++c)
    for (int32_t r = 0; r < rows; ++r) {
      if (full(c, r)) continue;
      TBGRAPixel128& m = map.Data[c + cols * r];
      if (full(c - 1, r))
        m = map.Data[c - 1 + cols * r];
      else if (r >= 1 && full(c, r - 1))
        m = map.Data[c + cols * (r - 1)];
      else if (c <= cols - 2 && full(c + 1, r))
        m = map.Data[c + 1 + cols * r];
      else if (r <= rows - 2 && full(c, r + 1))
        m = map.Data[c + cols * (r + 1)];
      else
        failRow = r, failColumn = c;
    }
}

// Finds the darkest, brightest and most common middle neutral level, builds a map for each, then
// rescales every sample from its local black and white to the chart's mean black and white. The
// samples change only after the maps pass the spread test; on the earlier returns they are left as
// they came.
void CompensateDeviations(TPatchgridTable& table, TImage128& sampled, float& maxBlackDeviation,
                          float& maxWhiteDeviation, int32_t& blackIndex, int32_t& whiteIndex) {
  table.CompensationValid = false;
  maxBlackDeviation = maxWhiteDeviation = 0;
  blackIndex = whiteIndex = -1;
  const int32_t cols = table.Columns, rows = table.Rows;
  const int64_t cells = int64_t(cols) * rows;
  // The patch records must cover the grid too, and every index must fit 16 bits.
  if (cols < 1 || rows < 1 || cells != sampled.Size || !sampled.Data || int64_t(table.Patches.size()) < cells ||
      cells > kMaxChartPatches) {
    ShowMessageProc("Error in CompensateDeviations: Sizes mismatch, SrcSize = " + std::to_string(sampled.Size));
    return;
  }
  TImage128* maps[3] = {&table.BlackMap, &table.GreyMap, &table.WhiteMap};
  TImage64* refs[3] = {&table.BlackRefs, &table.GreyRefs, &table.WhiteRefs};
  for (int k = 0; k < 3; ++k) {
    if (!maps[k]->Data || maps[k]->Width != cols || maps[k]->Height != rows) maps[k]->Realloc(cols, rows);
    if (!refs[k]->Data || refs[k]->Width != cols || refs[k]->Height != rows) refs[k]->Realloc(cols, rows);
    maps[k]->Clear();
    // FillCompensationMap recognises a free slot by kNoRef, so indices from an earlier run have to
    // be wiped even when the image is reused.
    for (int32_t i = 0; i < refs[k]->Size; ++i) refs[k]->Data[i] = {kNoRef, kNoRef, kNoRef, 0};
  }
  table.BlackLevel = table.GreyLevel = table.WhiteLevel = TBGRAPixel128{};

  // Without any usable neutral these stay infinite, IsReference then matches nothing, and the
  // count test below ends the run.
  float darkL = std::numeric_limits<float>::infinity(), brightL = -darkL;
  for (int32_t i = 0; i < cells; ++i) {
    const TPatchgridPatch& p = table.Patches[size_t(i)];
    if (!p.Neutral || p.Empty) continue;
    if (p.L < darkL) darkL = p.L;
    if (p.L > brightL) brightL = p.L;
  }
  int32_t histogram[101] = {};
  bool counted = false;
  for (int32_t i = 0; i < cells; ++i) {
    const TPatchgridPatch& p = table.Patches[size_t(i)];
    // The bounds on L keep the rounded value within 0..100, the 101 bins. The darkest and
    // brightest neutrals are left out, so they cannot become the middle level.
    if (p.Neutral && !p.Empty && darkL < p.L && p.L < brightL && 0 < p.L && p.L < 100) {
      ++histogram[int32_t(std::nearbyint(p.L))];
      counted = true;
    }
  }
  float midL = 0;
  int32_t best = 0;
  // Takes the fullest pair of adjacent bins and sets the level between them. With L 49.8, 50.2 and
  // 51.0, bin 50 holds 2 and bin 51 holds 1, so k = 50 wins with 3 and midL is 50.5. On a tie the
  // darker pair stays.
  for (int32_t k = 0; k <= 98; ++k)
    if (histogram[k] + histogram[k + 1] > best) {
      best = histogram[k] + histogram[k + 1];
      midL = float(k) + 0.5f;
    }

  int32_t nDark = 0, nGrey = 0, nBright = 0;
  bool left = false, right = false, top = false, bottom = false;
  auto add = [](TBGRAPixel128& sum, const TBGRAPixel128& s) {
    sum.R += s.R;
    sum.G += s.G;
    sum.B += s.B;
  };
  for (int32_t c = 0; c < cols; ++c)
    for (int32_t r = 0; r < rows; ++r) {
      const int32_t i = c + cols * r;
      const TPatchgridPatch& p = table.Patches[size_t(i)];
      if (IsReference(p, darkL)) {
        table.BlackRefs.Data[i].R = uint16_t(i);
        add(table.BlackLevel, sampled.Data[i]);
        ++nDark;
        // Only the dark references are checked for reaching all four edges of the grid; four in
        // the corners are enough.
        left |= c == 0;
        right |= c == cols - 1;
        top |= r == 0;
        bottom |= r == rows - 1;
      }
      if (IsReference(p, brightL)) {
        table.WhiteRefs.Data[i].R = uint16_t(i);
        add(table.WhiteLevel, sampled.Data[i]);
        ++nBright;
      }
      // Without a counted middle patch there is no middle level.
      if (counted && IsReference(p, midL)) {
        table.GreyRefs.Data[i].R = uint16_t(i);
        add(table.GreyLevel, sampled.Data[i]);
        ++nGrey;
      }
    }
  // Also guarantees that the dark and bright sums are divided by a count above 0.
  if (nDark <= 3 || nBright <= 3 || !(left && right && top && bottom)) return;
  auto mean = [](TBGRAPixel128& sum, int32_t n) {
    sum.R /= float(n);
    sum.G /= float(n);
    sum.B /= float(n);
  };
  mean(table.BlackLevel, nDark);
  mean(table.WhiteLevel, nBright);
  const bool haveGrey = nGrey > 0;
  if (haveGrey) mean(table.GreyLevel, nGrey);

  int32_t failRow = -1, failColumn = -1, fr, fc;
  FillCompensationMap(table, table.BlackRefs, table.BlackMap, fr, fc, sampled, darkL);
  if (fr >= 0) failRow = fr, failColumn = fc;
  if (haveGrey) {
    FillCompensationMap(table, table.GreyRefs, table.GreyMap, fr, fc, sampled, midL);
    if (fr >= 0) failRow = fr, failColumn = fc;
  } else {
    table.GreyMap.Dispose();  // no middle level: the grey power is skipped
  }
  FillCompensationMap(table, table.WhiteRefs, table.WhiteMap, fr, fc, sampled, brightL);
  if (fr >= 0) failRow = fr, failColumn = fc;

  try {
    // The failure test comes first, so a good run does not use up the single message. A failed
    // cell does not stop the work: the spread test below decides whether the maps are usable.
    if (failRow >= 0 && !gMapFailureShown.exchange(true))
      ShowMessageProc(_("Failed to calculate color chart deviations map. Please send your chart reference data to ") +
                      SupportAddress() + _(" to fix this problem.") + "(" +
                      PatchgridPatchName(failColumn, failRow) + ")");
    for (int pass = 0; pass < 2; ++pass) {
      table.BlackMap.SmoothRecursive(0.4f);
      if (haveGrey) table.GreyMap.SmoothRecursive(0.4f);
      table.WhiteMap.SmoothRecursive(0.4f);
    }
    bool valid = true;
    // Tested after smoothing, because the smoothed values are the ones used as divisor.
    for (int32_t i = 0; i < cells && valid; ++i)
      for (int ch = 0; ch < 3; ++ch)
        if (Of(table.WhiteMap.Data[i], ch) - Of(table.BlackMap.Data[i], ch) < kMinMapSpread) valid = false;
    table.CompensationValid = valid;
    if (!valid) return;
    for (int32_t i = 0; i < cells; ++i) {
      const TBGRAPixel128 &bm = table.BlackMap.Data[i], &wm = table.WhiteMap.Data[i];
      for (int ch = 0; ch < 3; ++ch) {
        // Place of the sample between local black and white: 0.4 between 0.1 and 0.7 gives 0.5.
        // With mean levels 0.05 and 0.85 the result is 0.05 + 0.8 × 0.5 = 0.45. Values outside
        // 0..1 are not clamped and extrapolate.
        float t = (Of(sampled.Data[i], ch) - Of(bm, ch)) / (Of(wm, ch) - Of(bm, ch));
        if (haveGrey && 0 < t && t < 1) {
          // ln 1 = 0 and ln of 0 or less is undefined: the power is taken only strictly inside.
          const float gl = Of(table.GreyLevel, ch), gm = Of(table.GreyMap.Data[i], ch);
          // The exponent is the one that takes the local grey to the mean grey. For a mean of 0.25
          // and a local 0.5 it is 2, so t = 0.5 becomes 0.25; equal greys give 1 and change
          // nothing.
          if (gl > 0 && gl < 1 && gm > 0 && gm < 1) t = std::pow(t, std::log(gl) / std::log(gm));
        }
        Of(sampled.Data[i], ch) = Of(table.BlackLevel, ch) + (Of(table.WhiteLevel, ch) - Of(table.BlackLevel, ch)) * t;
      }
      const float dw = std::fabs(table.WhiteLevel.R - wm.R), db = std::fabs(table.BlackLevel.R - bm.R);
      // Deviations are measured in the red channel alone. The index test makes the first cell
      // count even when its deviation is 0, so both indices are valid after a full pass.
      if (dw > maxWhiteDeviation || whiteIndex < 0) maxWhiteDeviation = dw, whiteIndex = i;
      if (db > maxBlackDeviation || blackIndex < 0) maxBlackDeviation = db, blackIndex = i;
    }
  } catch (const std::exception&) {
    ShowMessageProc("Exception in SG checker normalization");
  }
}

bool SampleBlacks(const TPatchgridTable& table, TImage128& colors) {
  return SampleMap(table, table.BlackMap, colors, "SampleBlacks");
}
bool SampleGreys(const TPatchgridTable& table, TImage128& colors) {
  return SampleMap(table, table.GreyMap, colors, "SampleGreys");
}
bool SampleWhites(const TPatchgridTable& table, TImage128& colors) {
  return SampleMap(table, table.WhiteMap, colors, "SampleWhites");
}

}  // namespace chromlet
