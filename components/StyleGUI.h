// The skin's toolkit-free half: the four palettes and the pictures the skin draws into TImage64
// for the glyph scroll bar (rail, thumb) and the glyph switch (background, frame, marks).
// Colours are TColor ($00BBGGRR); a palette value with a top byte carries the alpha of the
// drawing primitives. Every picture is drawn at device pixels: geometry is given in the
// control's own pixels and multiplied by the scale (the screen's device-pixel ratio), so a
// scale of 1 draws exactly the skin's pixel layout. Text is drawn by components/gui/StyleGUI.h.
// Depends on core only.
#pragma once

#include <cstdint>
#include <string_view>

#include "components/GSwitch.h"
#include "core/Images.h"
#include "core/Images64.h"

namespace chromlet {

enum class TStyleType { stBlack, stWhite, stGray, stBlue };

// Passed where a colour is expected, this value stands for the skin's BackgroundColor.
inline constexpr TColor kSkinBackgroundColor = 16781876;  // $1001234
// A glyph scroll bar's gradient colours hold this while the rail has no gradient.
inline constexpr TColor kNoGradientColor = 536870911;  // $1FFFFFFF

struct TStylePalette {
  TColor ButtonLightColor = 0;
  TColor ButtonFaceColor = 0;
  TColor ButtonShadeColor = 0;
  TColor GlowColor = 0;
  TColor FrameColor = 0;
  TColor InnerFrameColor = 0;
  TColor TickColor = 0;
  TColor ThumbOutlineColor = 0;
  TColor TumblerTextColor = 0;
  TColor OffTextColor = 0;
  TColor TextColor = 0;
  TColor PanelColor = 0;
  TColor BackgroundColor = 0;
};

// The palette of the style; stBlue sets no TickColor, which keeps what the palette held.
void SetStylePalette(TStylePalette& palette, TStyleType style);
const char* StyleTypeName(TStyleType style);  // "stBlack", ...

// The colour with its top byte ignored, opaque.
inline TRGBAPixel64 OpaquePixel64(TColor c) {
  TRGBAPixel64 p = ColorToPixel64(c);
  p.A = 65535;
  return p;
}

// A TImage64 that disposes itself.
class TWorkImage64 {
 public:
  TWorkImage64() = default;
  TWorkImage64(int32_t width, int32_t height) { Image.Alloc(width, height); }
  ~TWorkImage64() { Image.Dispose(); }
  TWorkImage64(const TWorkImage64&) = delete;
  TWorkImage64& operator=(const TWorkImage64&) = delete;
  TImage64 Image;
};

// Device-pixel geometry: a control coordinate v starts at Start(v) and its pixel ends at
// End(v) (inclusive); Size(n) is the device size of n control pixels.
struct TSkinScale {
  float Scale = 1.0f;
  int32_t Start(int32_t v) const;
  int32_t End(int32_t v) const { return Start(v + 1) - 1; }
  int32_t Size(int32_t n) const;
};

// The thumb's length along the rail: the bar's smaller side × 4 div 5, at least 2, even.
int32_t GlyphScrollBarThumbLength(int32_t width, int32_t height);

// The rail of a w × h bar (control pixels) into rail, sized at device pixels and opaque.
// background is the colour around the rail; gradient1 = kNoGradientColor draws none.
void DrawGlyphScrollBarRail(TImage64& rail, int32_t w, int32_t h, bool vertical,
                            const TStylePalette& palette, TColor background, TColor gradient1,
                            TColor gradient2, TSkinScale scale);
// The thumb: h high and t wide (horizontal) or w wide and t high, transparent around a shaded
// disc of radius t·5 div 12 with a ThumbOutlineColor outline.
void DrawGlyphScrollBarThumb(TImage64& thumb, int32_t w, int32_t h, bool vertical,
                             const TStylePalette& palette, TSkinScale scale);

// The six switch pictures in their order: off, on, down-off, down-on, hover-off, hover-on.
// Picture i is on when odd, active from 2, down at 2 and 3.
inline bool SwitchPictureOn(int i) { return i % 2 == 1; }
inline bool SwitchPictureActive(int i) { return i >= 2; }
inline bool SwitchPictureDown(int i) { return i == 2 || i == 3; }

// A w × h frame background (device size) for picture i of a switch of the kind; color is the
// switch's own Color (the plain kind).
void DrawGlyphSwitchBackground(TImage64& frame, TSwitchKind kind, int picture,
                               const TStylePalette& palette, TColor color, TSkinScale scale);
// The text colour of picture i (opaque).
TColor GlyphSwitchTextColor(TSwitchKind kind, int picture, const TStylePalette& palette);
// The empty caption's bar: a low bar when off, the upper half when on.
void DrawGlyphSwitchEmptyBar(TImage64& content, int32_t w, int32_t h, bool on, TRGBAPixel64 c,
                             TSkinScale scale);
// The combo box's two small triangles at x = w − 10.
void DrawGlyphSwitchComboMarks(TImage64& content, int32_t w, int32_t h, TRGBAPixel64 c,
                               TSkinScale scale);
// The caption "X": two diagonals.
void DrawGlyphSwitchCross(TImage64& content, int32_t w, int32_t h, TRGBAPixel64 c,
                          TSkinScale scale);
// The sub-tool mark of a caption beginning with ">": a small corner in $909090.
void DrawGlyphSwitchCornerMark(TImage64& content, int32_t w, int32_t h, TSkinScale scale);
// The frame of every kind but the plain one: FrameColor outside, InnerFrameColor inside.
void DrawGlyphSwitchFrame(TImage64& frame, int32_t w, int32_t h, const TStylePalette& palette,
                          TSkinScale scale);

// A hexadecimal picture as DrawGlyphFromHex draws it, glyphWidth control pixels a row, centred
// on x with its top row at y (control pixels), enlarged by the scale with the coverage
// interpolated. Mode as DrawGlyphFromHex.
void DrawGlyphFromHexScaled(TImage64& image, int32_t x, int32_t y, int32_t glyphWidth,
                            std::string_view hex, TRGBAPixel64 c, int mode, TSkinScale scale);

}  // namespace chromlet
