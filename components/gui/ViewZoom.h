// The zoom state of one view of an image (which rectangle of the image its pane shows, at which
// zoom) and the geometry of a pane, with the routines that fit, zoom about a point, show 1:1,
// keep a view inside its image and make one view follow another. Plain records and pure
// routines (no widget), so the image view's arithmetic is tested without a window; the Bitmap
// is the pane-sized toolkit picture the image view owns.
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>

#include "core/Images64.h"

namespace chromlet {

struct TViewPane;

struct TViewZoom {
  // The image rectangle the pane shows, in image pixels, Right and Bottom exclusive; it may reach
  // outside the image when the pane shows more than the image.
  int32_t Left = 0, Top = 0, Right = 1, Bottom = 1;
  int32_t ImageWidth = 0, ImageHeight = 0;
  bool Fit = false;  // refit the whole image whenever re-laid
  float Zoom = 1;    // image pixels per pane pixel: 1 is 1:1, below 1 magnifies
  TViewPane* Pane = nullptr;
  std::u16string Caption;
  std::function<void(TViewZoom&)> OnChange;  // the rectangle changed
  QImage Bitmap;                             // pane-sized display picture
  TImage64* Image = nullptr;                 // pane-sized work image (owned by the image view)
  bool Rendered = false;                     // Bitmap holds the current picture
  std::function<void(TViewZoom&)> OnRender;  // fill Bitmap before it is drawn
};

struct TViewPane {
  TViewZoom* View = nullptr;
  int32_t Width = 0, Height = 0;  // control pixels
  int32_t X = 0, Y = 0;           // where the pane's bitmap is drawn
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // clip rectangle, right and bottom exclusive
  bool Visible = false;
};

struct TViewRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TViewRect&) const = default;
};

// Copies the rectangle, image size, Fit and Zoom; pane, caption, events, bitmap, image and
// Rendered stay.
void ViewZoomAssign(TViewZoom& dest, const TViewZoom& source);
bool ViewZoomIsEmpty(const TViewZoom& view);
void ViewZoomReset(TViewZoom& view);  // (0, 0, 1, 1), Zoom 1, no event
// Re-lays the view in its pane: refits, or keeps the zoom (fromZoom), keeps the pane's aspect,
// centres a view larger than the image and slides one back inside it. No event.
void ViewZoomRecalc(TViewZoom& view, bool keepAspect, bool fromZoom);
void ViewZoomFit(TViewZoom& view);
void ViewZoomActualSize(TViewZoom& view);
// About the image point (−1: the rectangle's centre); a Factor above 1 zooms in. A Factor of 0
// or not finite does nothing.
void ViewZoomAt(TViewZoom& view, int32_t x, int32_t y, float factor);
void ViewZoomSetRect(TViewZoom& view, const TViewRect& rect);
void ViewZoomSyncFrom(TViewZoom& view, const TViewZoom& source);
// Where the whole image lies in pane pixels; (0, 0, 10, 10) without a pane or for an empty view.
TViewRect ViewZoomImageRectInPane(const TViewZoom& view);
void ViewZoomRender(TViewZoom& view);

void ViewPaneSetBounds(TViewPane& pane, int32_t x, int32_t y, int32_t width, int32_t height);
void ViewPaneAttach(TViewPane& pane, TViewZoom* view);
bool ViewPaneContains(const TViewPane& pane, int32_t x, int32_t y);
// The image pixel under a control coordinate; an empty pane gives the view's Left (Top), no
// view 0.
int32_t ViewPaneToImageX(const TViewPane& pane, int32_t x);
int32_t ViewPaneToImageY(const TViewPane& pane, int32_t y);

}  // namespace chromlet
