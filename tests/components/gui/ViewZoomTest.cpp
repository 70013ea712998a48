// The zoom arithmetic of one view, without a window: fit, zoom about a point, 1:1, recalc,
// following another view, the pane's mapping, and zoom factors that divide by nothing.
#include <gtest/gtest.h>

#include <limits>

#include "components/gui/ViewZoom.h"

namespace chromlet {
namespace {

// Runs the zoom functions on plain structs and compares the visible rectangle, which is kept in
// image pixels. The struct ties one view to one pane, sets the image size first and counts change
// events. Zoom is image pixels per pane pixel, so a smaller number means a closer view. Tests
// usually fit the view first, to start from a known rectangle, and then apply the operation under
// test.
struct TAttached {
  TViewZoom view;
  TViewPane pane;
  int changes = 0;
  TAttached(int imageW, int imageH, int paneW, int paneH) {
    view.ImageWidth = imageW;
    view.ImageHeight = imageH;
    ViewPaneSetBounds(pane, 0, 0, paneW, paneH);
    ViewPaneAttach(pane, &view);
    // Set after attaching, so the count starts with the test's own calls. It captures this, so the
    // object must stay where it was built.
    view.OnChange = [this](TViewZoom&) { ++changes; };
  }
  TViewRect Rect() const { return {view.Left, view.Top, view.Right, view.Bottom}; }
};

// The larger of the two ratios wins. For 100x50 in 200x200 that is max(0.5, 0.25) = 0.5, so 100
// image rows show, and the 50 in excess split into -25 and 75.
TEST(ViewZoom, FitCases) {
  struct TCase {
    int iw, ih, pw, ph;
    TViewRect rect;
    float zoom;
    int changes;
  } cases[] = {
      {100, 50, 200, 200, {0, -25, 100, 75}, 0.5f, 1},
      {0, 50, 200, 200, {0, 0, 1, 1}, 1, 0},  // empty image: reset, no event
      {100, 50, 0, 200, {0, 0, 1, 1}, 1, 0},  // pane of size 0
      {6000, 4000, 1920, 1080, {-555, 0, 6556, 4000}, 3.7036f, 1},  // 7111 wide, centred
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.iw << "x" << c.ih << " in " << c.pw << "x" << c.ph);
    TAttached a(c.iw, c.ih, c.pw, c.ph);
    // Stale edges, so that a reset to 0, 0, 1, 1 can be told from a view left alone.
    a.view.Left = 3, a.view.Right = 9;
    ViewZoomFit(a.view);
    EXPECT_EQ(a.Rect(), c.rect);
    EXPECT_NEAR(a.view.Zoom, c.zoom, 1e-3);
    EXPECT_EQ(a.changes, c.changes);
    EXPECT_TRUE(a.view.Fit);
  }
}

TEST(ViewZoom, RecalcOnAOnePixelPaneFits) {
  TAttached a(100, 50, 1, 200);
  a.view.Left = 10, a.view.Right = 20, a.view.Top = 10, a.view.Bottom = 20;
  ViewZoomRecalc(a.view, true, true);
  EXPECT_TRUE(a.view.Fit);
  EXPECT_EQ(a.Rect(), (TViewRect{0, 0, 1, 1}));  // and the fit, finding no room, resets
}

TEST(ViewZoom, ZoomAtHalvesAboutTheCentreAndRecalcCentres) {
  TAttached a(100, 100, 100, 100);
  ViewZoomFit(a.view);
  // -1, -1 stands for the centre. Factor 2 halves the 100 visible pixels to 50 about 50, giving 25
  // to 75.
  ViewZoomAt(a.view, -1, -1, 2);
  EXPECT_EQ(a.Rect(), (TViewRect{25, 25, 75, 75}));
  EXPECT_FLOAT_EQ(a.view.Zoom, 0.5f);
  EXPECT_FALSE(a.view.Fit);
  // Zooming out about a corner leaves it larger than the image and off-centre; recalc centres.
  ViewZoomAt(a.view, 0, 0, 0.25f);
  // The factor divides distances from the point: 25 / 0.25 = 100 and 75 / 0.25 = 300.
  EXPECT_EQ(a.Rect(), (TViewRect{100, 100, 300, 300}));
  ViewZoomRecalc(a.view, true, false);
  // 200 pixels show of an image of 100, so 50 are left over on each side.
  EXPECT_EQ(a.Rect(), (TViewRect{-50, -50, 150, 150}));
}

TEST(ViewZoom, ZeroAndNonFiniteFactorsDoNothing) {
  TAttached a(100, 100, 50, 50);
  ViewZoomFit(a.view);
  const TViewRect before = a.Rect();
  const int changes = a.changes;
  for (float f : {0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity()})
    ViewZoomAt(a.view, 10, 10, f);
  EXPECT_EQ(a.Rect(), before);
  EXPECT_EQ(a.changes, changes);
  // A zoom that works turns Fit off, so the flag also shows that nothing happened.
  EXPECT_TRUE(a.view.Fit);
}

TEST(ViewZoom, ActualSizeAndSlidingBackInside) {
  TAttached a(1000, 800, 200, 100);
  ViewZoomFit(a.view);
  ViewZoomActualSize(a.view);
  // At 1:1 the rectangle is as large as the pane and centred: (1000 - 200) / 2 = 400 and (800 -
  // 100) / 2 = 350.
  EXPECT_EQ(a.Rect(), (TViewRect{400, 350, 600, 450}));
  a.view.Left = -30, a.view.Right = 170;
  // The view is moved by 30 and keeps its width of 200, so the zoom stays 1.
  ViewZoomRecalc(a.view, false, false);
  EXPECT_EQ(a.view.Left, 0);
  EXPECT_EQ(a.view.Right, 200);
  EXPECT_FLOAT_EQ(a.view.Zoom, 1);
}

TEST(ViewZoom, SyncFromShowsTheSameRelativePart) {
  TAttached main(1000, 500, 200, 100), ref(400, 200, 200, 100);
  ViewZoomSetRect(main.view, {500, 250, 700, 350});
  ViewZoomSyncFrom(ref.view, main.view);
  // Left is 500 / 1000 * 400 = 200, and the width is 200 / 1000 * 400 = 80. The vertical edges
  // scale by 200 / 500 in the same way.
  EXPECT_EQ(ref.Rect(), (TViewRect{200, 100, 280, 140}));
  EXPECT_EQ(ref.changes, 1);
  TAttached tiny(1, 1, 200, 100);
  ViewZoomSyncFrom(tiny.view, main.view);
  EXPECT_EQ(tiny.changes, 0);
}

TEST(ViewZoom, PaneMappingAndEmptyPanes) {
  TAttached a(400, 200, 200, 100);
  ViewZoomFit(a.view);
  ViewPaneSetBounds(a.pane, 50, 10, 200, 100);
  // The pane's own offset comes off first: (150 - 50) * 2 = 200, at two image pixels a pane pixel.
  EXPECT_EQ(ViewPaneToImageX(a.pane, 150), 200);
  EXPECT_EQ(ViewPaneToImageY(a.pane, 60), 100);
  EXPECT_TRUE(ViewPaneContains(a.pane, 50, 10));
  // The right edge, 50 + 200, is already outside.
  EXPECT_FALSE(ViewPaneContains(a.pane, 250, 10));
  EXPECT_EQ(ViewZoomImageRectInPane(a.view), (TViewRect{0, 0, 200, 100}));
  ViewPaneSetBounds(a.pane, 5, 5, 0, 0);
  // With no width to divide by, any position maps to the view's first column.
  EXPECT_EQ(ViewPaneToImageX(a.pane, 99), a.view.Left);
  EXPECT_EQ(ViewPaneToImageY(a.pane, 99), a.view.Top);
  TViewPane none;
  EXPECT_EQ(ViewPaneToImageX(none, 5), 0);
  TViewZoom lone;
  EXPECT_EQ(ViewZoomImageRectInPane(lone), (TViewRect{0, 0, 10, 10}));
}

TEST(ViewZoom, AssignKeepsPaneEventsAndPicture) {
  TAttached a(100, 100, 50, 50), b(300, 300, 70, 70);
  ViewZoomFit(b.view);
  b.view.Caption = u"Before";
  ViewZoomAssign(a.view, b.view);
  EXPECT_EQ(a.Rect(), b.Rect());
  EXPECT_EQ(a.view.ImageWidth, 300);
  // The pane stays the target's own, though rectangle and image size come from the source.
  EXPECT_EQ(a.view.Pane, &a.pane);
  EXPECT_TRUE(a.view.Caption.empty());
  int rendered = 0;
  a.view.OnRender = [&](TViewZoom&) { ++rendered; };
  ViewZoomRender(a.view);
  // A view already marked as rendered is not asked to render again, so the count stays at one.
  a.view.Rendered = true;
  ViewZoomRender(a.view);
  EXPECT_EQ(rendered, 1);
}

}  // namespace
}  // namespace chromlet
