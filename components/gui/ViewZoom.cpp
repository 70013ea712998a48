/*
 * Keeps the arithmetic between an image rectangle, the pane that shows it and the zoom that
 * follows from both. The routines that fit, set a rectangle or follow another view change the
 * rectangle first, let ViewZoomRecalc bring it to the pane's shape and back over the image, and
 * then raise OnChange. Zooming about a point and 1:1 write the rectangle directly, without that
 * re-laying. The pane functions at the end turn control coordinates into image pixels through the
 * attached view's rectangle.
 */
#include "components/gui/ViewZoom.h"

#include <algorithm>
#include <cmath>

namespace chromlet {

namespace {

// nearest(x): halves to the even neighbour; kept well inside the integer range.
int32_t Nearest(double v) {
  // Only NaN differs from itself; it has to be caught here because clamp would pass it on and
  // converting it to an integer is undefined. Infinities end at the limits, and 2.5 gives 2 while
  // 3.5 gives 4.
  if (!(v == v)) return 0;
  return int32_t(std::nearbyint(std::clamp(v, -1.0e9, 1.0e9)));
}

void Changed(TViewZoom& view) {
  if (view.OnChange) view.OnChange(view);
}

int32_t PaneWidth(const TViewZoom& view) { return view.Pane ? view.Pane->Width : 0; }
int32_t PaneHeight(const TViewZoom& view) { return view.Pane ? view.Pane->Height : 0; }

// Only the width counts, so the rectangle should already have the pane's aspect: 800 image pixels
// across a 400-pixel pane give Zoom 2. Without a pane Zoom keeps its value.
void SetZoomFromRect(TViewZoom& view) {
  const int32_t pw = PaneWidth(view);
  if (pw > 0) view.Zoom = float(view.Right - view.Left) / float(pw);
}

}  // namespace

void ViewZoomAssign(TViewZoom& dest, const TViewZoom& source) {
  dest.Left = source.Left;
  dest.Top = source.Top;
  dest.Right = source.Right;
  dest.Bottom = source.Bottom;
  dest.ImageWidth = source.ImageWidth;
  dest.ImageHeight = source.ImageHeight;
  dest.Fit = source.Fit;
  dest.Zoom = source.Zoom;
}

bool ViewZoomIsEmpty(const TViewZoom& view) { return view.Right - view.Left < 1 || view.Bottom - view.Top < 1; }

void ViewZoomReset(TViewZoom& view) {
  view.Left = view.Top = 0;
  view.Right = view.Bottom = 1;
  view.Zoom = 1;
}

void ViewZoomRecalc(TViewZoom& view, bool keepAspect, bool fromZoom) {
  if (!view.Pane) return;
  const int32_t pw = view.Pane->Width, ph = view.Pane->Height;
  // Taken before anything moves: the zoom and aspect steps below lay the new rectangle around this
  // old centre.
  const int32_t cx = (view.Left + view.Right) / 2, cy = (view.Top + view.Bottom) / 2;
  // ViewZoomFit resets the view for such a pane and does not come back here. It also leaves Fit
  // on, so a re-lay after the pane has grown shows the whole image.
  if (pw <= 1 || ph <= 1) {
    ViewZoomFit(view);
    return;
  }
  if (view.Fit) {
    if (view.ImageWidth <= 0 || view.ImageHeight <= 0) {
      view.Left = view.Top = 0;
      view.Right = view.Bottom = 2;
    } else {
      view.Left = view.Top = 0;
      view.Right = view.ImageWidth;
      view.Bottom = view.ImageHeight;
      // The side with more image pixels per pane pixel decides and the other grows to match. A
      // 1000 x 500 image in a 400 x 400 pane compares 2.5 with 1.25, so Bottom becomes 1000; the
      // centring below then moves the rows to -250..750.
      if (double(view.Right) / pw > double(view.Bottom) / ph)
        view.Bottom = Nearest(double(view.Right) * ph / pw);
      else
        view.Right = Nearest(double(view.Bottom) * pw / ph);
    }
  } else if (fromZoom) {
    const int32_t w = Nearest(double(pw) * view.Zoom / 2), h = Nearest(double(ph) * view.Zoom / 2);
    view.Left = cx - w;
    view.Top = cy - h;
    view.Right = cx + w;
    view.Bottom = cy + h;
  }
  if (keepAspect) {
    // A side of zero would make the ratio below zero or not finite. The fit raises OnChange itself
    // and turns Fit on.
    if (view.Right == view.Left || view.Top == view.Bottom) ViewZoomFit(view);
    const double sx = double(view.Right - view.Left) / pw, sy = double(view.Bottom - view.Top) / ph;
    const float g = float(sy / sx);
    if (g != 0 && std::isfinite(g)) {
      // The side with the smaller scale grows, so an ordinary rectangle stays wholly visible. For
      // 200 x 100 in a square pane of 100, sx is 2, sy is 1 and g is 0.5, and the height becomes
      // 200.
      if (sx > sy) {
        view.Top = cy + Nearest((view.Top - cy) / double(g));
        view.Bottom = cy + Nearest((view.Bottom - cy) / double(g));
      } else {
        view.Left = cx + Nearest((view.Left - cx) * double(g));
        view.Right = cx + Nearest((view.Right - cx) * double(g));
      }
    }
  }
  if (view.Bottom - view.Top > view.ImageHeight) {
    const int32_t h = view.Bottom - view.Top;
    // Bottom comes from Top plus the old height, so halving odd numbers cannot change the size.
    view.Top = view.ImageHeight / 2 - h / 2;
    view.Bottom = view.Top + h;
  }
  if (view.Right - view.Left > view.ImageWidth) {
    const int32_t w = view.Right - view.Left;
    view.Left = view.ImageWidth / 2 - w / 2;
    view.Right = view.Left + w;
  }
  // Moves by the overshoot or by the room on the other side, whichever is smaller, and keeps the
  // size. In an image of 100, 50..120 moves by -20 to 30..100. A rectangle centred above already
  // covers the image and stays put.
  auto slide = [](int32_t& low, int32_t& high, int32_t size) {
    int32_t d = 0;
    if (high > size && low > 0) d = -std::min(high - size, low);
    else if (high < size && low < 0) d = std::min(size - high, -low);
    low += d;
    high += d;
  };
  slide(view.Top, view.Bottom, view.ImageHeight);
  slide(view.Left, view.Right, view.ImageWidth);
  SetZoomFromRect(view);
}

void ViewZoomFit(TViewZoom& view) {
  view.Fit = true;
  if (!view.Pane) return;
  // A pane of one pixel counts as empty too: re-laying it would fit again, without end.
  if (view.ImageWidth <= 0 || view.ImageHeight <= 0 || view.Pane->Width <= 1 || view.Pane->Height <= 1) {
    // This way out raises no OnChange; only a real fit does.
    ViewZoomReset(view);
    return;
  }
  ViewZoomRecalc(view, true, false);
  Changed(view);
}

void ViewZoomActualSize(TViewZoom& view) {
  view.Fit = false;
  const int32_t pw = PaneWidth(view), ph = PaneHeight(view);
  // Left and Top need the old Right and Bottom for the centre, so they are set first.
  view.Left = (view.Left + view.Right) / 2 - pw / 2;
  view.Top = (view.Top + view.Bottom) / 2 - ph / 2;
  view.Right = view.Left + pw;
  view.Bottom = view.Top + ph;
  Changed(view);
}

void ViewZoomAt(TViewZoom& view, int32_t x, int32_t y, float factor) {
  if (!std::isfinite(factor) || factor == 0) return;
  view.Fit = false;
  if (x == -1) x = (view.Left + view.Right) / 2;
  if (y == -1) y = (view.Top + view.Bottom) / 2;
  const double f = factor;
  // Distances to the point shrink by the factor, so the point keeps its place in the pane: 0..100
  // about 20 with factor 2 becomes 10..60, and 20 is still a fifth of the way across.
  view.Left = x + Nearest((view.Left - x) / f);
  view.Right = x + Nearest((view.Right - x) / f);
  view.Top = y + Nearest((view.Top - y) / f);
  view.Bottom = y + Nearest((view.Bottom - y) / f);
  SetZoomFromRect(view);
  Changed(view);
}

void ViewZoomSetRect(TViewZoom& view, const TViewRect& rect) {
  // Must be off before the re-lay, which would otherwise replace the rectangle with the whole
  // image.
  view.Fit = false;
  view.Left = rect.Left;
  view.Top = rect.Top;
  view.Right = rect.Right;
  view.Bottom = rect.Bottom;
  ViewZoomRecalc(view, true, false);
  Changed(view);
}

void ViewZoomSyncFrom(TViewZoom& view, const TViewZoom& source) {
  if (view.ImageWidth < 2 || view.ImageHeight < 2 || source.ImageWidth < 2 || source.ImageHeight < 2) return;
  const double w = view.ImageWidth, h = view.ImageHeight, sw = source.ImageWidth, sh = source.ImageHeight;
  // Centre and size carry over as shares of the image, so the two images may differ in size. A
  // source 1000 wide showing 250..750 gives a view 200 wide the centre 100, and with a share of
  // 0.5 the columns 50..150.
  const float cx = float(w * (source.Right + source.Left) / sw / 2);
  const float cy = float(h * (source.Bottom + source.Top) / sh / 2);
  const double s = std::min((source.Right - source.Left) / sw, (source.Bottom - source.Top) / sh);
  const int32_t hw = Nearest(w * s), hh = Nearest(h * s);
  view.Left = Nearest(cx) - hw / 2;
  view.Right = Nearest(cx) + hw / 2;
  view.Top = Nearest(cy) - hh / 2;
  view.Bottom = Nearest(cy) + hh / 2;
  view.Fit = source.Fit;
  view.Zoom = source.Zoom;
  ViewZoomRecalc(view, true, false);
  Changed(view);
}

TViewRect ViewZoomImageRectInPane(const TViewZoom& view) {
  if (!view.Pane || ViewZoomIsEmpty(view)) return {0, 0, 10, 10};
  const double w = view.Right - view.Left, h = view.Bottom - view.Top;
  const double pw = view.Pane->Width, ph = view.Pane->Height;
  // The inverse of the pane-to-image mapping: columns 100..300 of an 800-pixel image in a
  // 400-pixel pane put the image at -200..1400.
  return {Nearest(-view.Left / w * pw), Nearest(-view.Top / h * ph), Nearest((view.ImageWidth - view.Left) / w * pw),
          Nearest((view.ImageHeight - view.Top) / h * ph)};
}

void ViewZoomRender(TViewZoom& view) {
  // Rendered is not set here; while it stays false, each call asks for the picture again.
  if (!view.Rendered && view.OnRender) view.OnRender(view);
}

void ViewPaneSetBounds(TViewPane& pane, int32_t x, int32_t y, int32_t width, int32_t height) {
  pane.X = x;
  pane.Y = y;
  pane.Width = width;
  pane.Height = height;
  pane.Left = x;
  pane.Top = y;
  pane.Right = x + width;
  pane.Bottom = y + height;
}

void ViewPaneAttach(TViewPane& pane, TViewZoom* view) {
  pane.View = view;
  if (view) view->Pane = &pane;
}

bool ViewPaneContains(const TViewPane& pane, int32_t x, int32_t y) {
  return pane.Left <= x && x < pane.Right && pane.Top <= y && y < pane.Bottom;
}

int32_t ViewPaneToImageX(const TViewPane& pane, int32_t x) {
  if (!pane.View) return 0;
  const TViewZoom& v = *pane.View;
  if (pane.Width <= 0) return v.Left;
  // A point 100 pixels into a 400-pixel pane showing 200..1000 gives 0.25 * 800 + 200 = 400. The
  // result is not limited to the image.
  return Nearest(double(x - pane.X) / pane.Width * (v.Right - v.Left) + v.Left);
}

int32_t ViewPaneToImageY(const TViewPane& pane, int32_t y) {
  if (!pane.View) return 0;
  const TViewZoom& v = *pane.View;
  if (pane.Height <= 0) return v.Top;
  return Nearest(double(y - pane.Y) / pane.Height * (v.Bottom - v.Top) + v.Top);
}

}  // namespace chromlet
