/*
 * Works out where the analyzer's buttons, displays and swatches go, and edits the swatch list, on
 * plain data without touching a widget. LayoutAnalyzer stacks the switched-on displays into one to
 * three columns and then derives the swatch panel and the window's height limits from the column
 * heights. Local and global swatches share one vector, so positions and drags are worked out
 * within each kind, and a swatch's index stays its identity for the caller. The list can be packed
 * into a one-row image and read back. The options are handed over as whole copies under a mutex.
 */
#include "windows/ChromletAnalyzerWindow.h"

#include <algorithm>

#include "colour/RGBLabXYZ.h"

namespace chromlet {

TAnalyzerLayout LayoutAnalyzer(const TAnalyzerLayoutInput& in) {
  TAnalyzerLayout out;
  const auto& on = in.On;

  // The buttons: one row above 641 pixels, else the nine display switches in a second row.
  const bool wide = in.WindowWidth > 641;
  // In one row the switches end at 276 + 36 * 9 = 600, just before the menu button at 601. The
  // displays begin below the buttons, at 26 for one row and 51 for two.
  out.TopOffset = wide ? 26 : 51;
  out.MenuButton = {wide ? 601 : 302, 3, 23, 22};
  out.Switches[adSwatches] = {240, 3, 36, 22};
  for (int32_t i = 0; i < adSwatches; ++i)
    out.Switches[size_t(i)] = wide ? TAnalyzerRect{276 + 36 * i, 3, 36, 22} : TAnalyzerRect{1 + 36 * i, 26, 36, 22};
  out.ScopeWidth = std::min(in.WindowWidth - 16, 512);

  const int32_t desktop = in.DesktopHeight - 80;
  int32_t k = 0, x = 0, placed = 0;
  int32_t w = std::min(in.ClientWidth, 512);
  // y holds the next free height of each column, k is the current column, and x and w are its left
  // edge and width.
  int32_t y[3] = {out.TopOffset, out.TopOffset, out.TopOffset};
  const int32_t n = in.WindowWidth > 1044 ? 3 : in.WindowWidth > 768 ? 2 : 1;
  out.Columns = n;

  // Rough heights for balancing the columns, not the ones the displays get: averages weigh 276 but
  // take 100. Colour sort weighs nothing next to averages, and statistics nothing next to the
  // curves.
  const int32_t weights[9] = {on[adHistogram] ? 200 : 0,
                              on[adWaveform] ? in.WaveformHeight : 0,
                              on[adVectorscope] ? 512 : 0,
                              on[adAverages] ? 276 : 0,
                              on[adColorSort] && !on[adAverages] ? 256 : 0,
                              on[adLutCurves] ? 100 : 0,
                              on[adLutStatistics] && !on[adLutCurves] ? 50 : 0,
                              on[adColorCircle] ? 140 : 0,
                              on[adGradient] ? 160 : 0};
  int32_t total = 0;
  for (int32_t v : weights) total += v;
  // Moves on when the height used plus a third of the next weight passes an even share. With two
  // columns, histogram, a waveform of 200 and vectorscope, the total is 912 and the share 456;
  // y[0] is 430 by then and 430 + 170 is more, so the vectorscope opens the second column.
  auto columnBreak = [&] {
    const int32_t f = y[0] + (k > 0 ? y[1] : 0);
    const int32_t weight = placed < 9 ? weights[placed] : 0;
    if (n > 1 && k < n - 1 && f + weight / 3 > total / n) {
      ++k;
      x += w;
      // k is already the new column here. The last one takes what is left; a middle one shares the
      // width beyond the first 512, so a client width of 1512 with three columns gives 500 and
      // 500.
      w = k == n - 1 ? in.ClientWidth - x : (in.ClientWidth - 512) / (n - k);
    }
  };
  auto& d = out.Displays;
  auto& vis = out.Visible;

  if (on[adHistogram]) {
    d[adHistogram] = {x, y[k], out.ScopeWidth, 200};
    vis[adHistogram] = true;
    y[k] += 200;
    ++placed;
  }
  if (on[adWaveform]) {
    d[adWaveform] = {x, y[k] + 2, out.ScopeWidth, in.WaveformHeight};
    vis[adWaveform] = true;
    y[k] += in.WaveformHeight + 4;
    ++placed;
  }
  columnBreak();
  if (on[adVectorscope]) {
    out.VectorscopeSize = std::min(w, 512);
    d[adVectorscope] = {x, y[k] + 2, out.VectorscopeSize, std::min(out.VectorscopeSize, 512)};
    vis[adVectorscope] = true;
    y[k] += d[adVectorscope].Height + 5;
    ++placed;
  }
  columnBreak();
  if (on[adLutCurves]) {
    d[adLutCurves] = {x, y[k] + 2, 256, 276};
    vis[adLutCurves] = true;
    y[k] += 281;
    ++placed;
  }
  columnBreak();
  if (on[adGradient]) {
    d[adGradient] = {x, y[k], std::min(w, 512), 168};
    vis[adGradient] = true;
    y[k] += 168;
  }
  columnBreak();
  if (on[adColorCircle]) {
    vis[adColorCircle] = true;
    // The curves are 256 wide, so in a column of 512 or more the circle fits to their right and
    // y[k] stays put. The Left test makes sure the curves are in this same column.
    if (on[adLutCurves] && d[adLutCurves].Left == x && w > 511) {
      d[adColorCircle] = {x + 256, y[k] - 276 - 5, 256, 256};
    } else {
      d[adColorCircle] = {x, y[k], 256, 256};
      y[k] += 256;
    }
  }
  columnBreak();
  // The rectangle is set even when the display is off, with height 0, so it still has a defined
  // place.
  d[adAverages] = {x, y[k], std::min(w, 512), on[adAverages] ? 100 : 0};
  vis[adAverages] = on[adAverages];
  if (on[adAverages]) y[k] += 100;
  if (on[adColorSort]) {
    vis[adColorSort] = true;
    if (on[adAverages] && d[adAverages].Left == x && w > 511) {
      d[adColorSort] = {x + 256, d[adAverages].Top, 256, 50};
    } else {
      d[adColorSort] = {x, y[k], std::min(w, 512), 50};
      y[k] += 50;
    }
  }
  vis[adLutStatistics] = on[adLutStatistics];
  d[adLutStatistics] = {x, y[k], w, on[adLutStatistics] ? 154 : 0};
  if (on[adLutStatistics]) y[k] += 154;

  int32_t m = std::max(y[0], y[1]);
  TAnalyzerRect& panel = d[adSwatches];
  // With one column or a narrow client the panel goes below the displays; otherwise it follows the
  // first column.
  panel.Top = in.ClientWidth < 512 || n < 2 ? m : y[0];
  panel.Width = std::min(in.ClientWidth, 512);
  vis[adSwatches] = on[adSwatches];
  const int32_t count = in.LocalSwatches + in.GlobalSwatches;
  if (on[adSwatches]) {
    m += count > 0 ? 68 : 25;
    // Side by side the longer kind decides: 5 local and 2 global swatches need 5 rows, but 7 in a
    // single column.
    out.SwatchRows = panel.Width < kSwatchTwoColumnWidth ? count : std::max(in.LocalSwatches, in.GlobalSwatches);
    y[0] = panel.Top + kSwatchRowStep * out.SwatchRows + (count == 0 ? 25 : 0) + 10;
  }

  // With the 80 taken off above, 160 pixels of the desktop's height stay free: 1080 leaves 920.
  const int32_t z = desktop - 80;
  m = std::min(m, z);
  out.MinHeight = m + 45;
  out.MaxHeight = in.AutoResize ? std::min(std::max({y[0], y[1], y[2]}), z) + 45 : z + 45;
  int32_t client = in.ClientHeight;
  if (!in.AutoResize) {
    if (in.AtMaximumHeight) client = z + 5;
    out.LayoutMaxHeight = z;
  }
  // std::clamp needs its lower bound not to exceed the upper one, so the upper is raised to
  // MinHeight where the content is shorter.
  out.ClientHeight = std::clamp(client, out.MinHeight, std::max(out.MinHeight, out.MaxHeight));
  panel.Height = std::max(out.ClientHeight - panel.Top, 30);
  return out;
}

// ---- Swatches ----

std::vector<TAnalyzerRect> PlaceSwatches(const std::vector<TSwatchState>& swatches, int32_t panelWidth,
                                         int32_t scrollY, int32_t& rows) {
  std::vector<TAnalyzerRect> places;
  places.reserve(swatches.size());
  // Too narrow a panel lists both kinds in one column in list order; otherwise locals go left and
  // globals right, each with its own row count. The places keep the order of the swatches, and
  // scrolling just shifts their tops.
  const bool oneColumn = panelWidth < kSwatchTwoColumnWidth;
  int32_t locals = 0, globals = 0, all = 0;
  for (const TSwatchState& s : swatches) {
    int32_t row, left = 0;
    if (oneColumn) {
      row = all;
    } else if (s.Local) {
      row = locals++;
    } else {
      row = globals++;
      left = kSwatchWidth;
    }
    ++all;
    places.push_back({left, kSwatchRowStep * row - scrollY, kSwatchWidth, kSwatchHeight});
  }
  rows = oneColumn ? all : std::max(locals, globals);
  return places;
}

namespace {

// Exchanges the colours and the kind. ReadoutMode is not swapped and stays with its slot.
void SwapStates(TSwatchState& a, TSwatchState& b) {
  std::swap(a.Color1, b.Color1);
  std::swap(a.Color2, b.Color2);
  std::swap(a.Local, b.Local);
}

// Swaps swatch i with the next one after it of the same kind.
void SwapWithNextOfKind(std::vector<TSwatchState>& s, int32_t i) {
  for (size_t j = size_t(i) + 1; j < s.size(); ++j)
    if (s[j].Local == s[size_t(i)].Local) {
      SwapStates(s[size_t(i)], s[j]);
      return;
    }
}

}  // namespace

// Moves a swatch among those of its kind and returns its new index; the other kind keeps its
// slots. Dragging 0 to 3 in L0 G0 L1 L2 swaps slots 0 and 2, skips G0, then swaps 2 and 3, which
// gives L1 G0 L2 L0. An invalid dragged index changes nothing and comes back as it is.
int32_t DragSwatch(std::vector<TSwatchState>& swatches, int32_t dragged, int32_t target, int32_t y) {
  const int32_t count = int32_t(swatches.size());
  if (dragged < 0 || dragged >= count) return dragged;
  int32_t t = target;
  // A drop outside the swatches goes to the first one when above the panel, else to the last.
  if (t < 0 || t >= count) t = y < 0 ? 0 : count - 1;
  t = std::max(t, 0);
  const bool kind = swatches[size_t(dragged)].Local;
  // Walks from the target back towards the dragged swatch until one of the same kind is met;
  // arriving at the dragged one means there is nothing to move.
  if (t > dragged)
    while (t > dragged && swatches[size_t(t)].Local != kind) --t;
  else if (t < dragged)
    while (t < dragged && swatches[size_t(t)].Local != kind) ++t;
  if (t == dragged) return dragged;
  if (t < dragged) {
    // Going up, the swaps run from the bottom, so the dragged swatch is carried one place of its
    // kind at a time.
    for (int32_t i = dragged - 1; i >= t; --i)
      if (swatches[size_t(i)].Local == kind) SwapWithNextOfKind(swatches, i);
  } else {
    for (int32_t i = dragged; i <= t - 1; ++i)
      if (swatches[size_t(i)].Local == kind) SwapWithNextOfKind(swatches, i);
  }
  return t;
}

// Bubble sort, darkest first, over both kinds together. The strict comparison keeps equally bright
// swatches in their order, and whole entries move, ReadoutMode included.
void SortSwatchesByBrightness(std::vector<TSwatchState>& swatches) {
  const int32_t count = int32_t(swatches.size());
  for (int32_t i = 0; i < count - 1; ++i)
    for (int32_t j = count - 2; j >= i; --j)
      if (ColorPerceivedBrightness(swatches[size_t(j) + 1].Color1) < ColorPerceivedBrightness(swatches[size_t(j)].Color1))
        std::swap(swatches[size_t(j)], swatches[size_t(j) + 1]);
}

void SwapLocalAndGlobal(std::vector<TSwatchState>& swatches) {
  for (TSwatchState& s : swatches) s.Local = !s.Local;
}

void CopyLocalToGlobal(std::vector<TSwatchState>& swatches) {
  // The count is taken before the loop, because the copies are appended to the same vector. Each
  // copy is made before push_back, which may move the elements.
  const size_t n = swatches.size();
  for (size_t i = 0; i < n; ++i)
    if (swatches[i].Local) {
      TSwatchState g = swatches[i];
      g.Local = false;
      swatches.push_back(g);
    }
}

TImage32 SwatchesToImage(const std::vector<TSwatchState>& swatches, bool includeLocal, bool includeGlobal) {
  TImage32 image{};
  int32_t n = 0;
  for (const TSwatchState& s : swatches) n += (s.Local ? includeLocal : includeGlobal) ? 1 : 0;
  // With nothing to pack the image keeps its null Data, which SwatchesFromImage turns back into an
  // empty list.
  if (n == 0) return image;
  image.Alloc(n, 1);
  int32_t i = 0;
  for (const TSwatchState& s : swatches) {
    if (!(s.Local ? includeLocal : includeGlobal)) continue;
    // Color1 holds red in its lowest byte and the pixel starts with blue: 0x0080FF is red 255,
    // green 128, blue 0. Alpha carries the kind, 255 for local and 0 for global; Color2 is not
    // stored.
    image.Data[i++] = {uint8_t(s.Color1 >> 16), uint8_t(s.Color1 >> 8), uint8_t(s.Color1), uint8_t(s.Local ? 255 : 0)};
  }
  return image;
}

std::vector<TSwatchState> SwatchesFromImage(const TImage32& image, int32_t readoutMode) {
  std::vector<TSwatchState> out;
  if (!image.Data) return out;
  for (int32_t i = 0; i < image.Size; ++i) {
    const TBGRAPixel32 p = image.Data[i];
    TSwatchState s;
    s.Color1 = uint32_t(p.R) | uint32_t(p.G) << 8 | uint32_t(p.B) << 16;
    // Alpha from 128 up counts as local, so the 255 and 0 written above come back as they were.
    s.Local = p.A >= 128;
    s.ReadoutMode = readoutMode;
    out.push_back(s);
  }
  return out;
}

void TAnalyzerOptionsSnapshot::Publish(const TAnalyzerOptions& options) {
  // The whole struct is copied under the lock here and in Copy(), so a reader on another thread
  // gets one complete set of options, not a mix of two.
  std::lock_guard<std::mutex> lock(mutex_);
  options_ = options;
}

TAnalyzerOptions TAnalyzerOptionsSnapshot::Copy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return options_;
}

}  // namespace chromlet
