// The image view on the offscreen platform: the compare layouts, split compare, linked pans,
// the reference view following the main one, the "no reference" picture, the view modes through
// a stand-in renderer, and a renderer on its own thread handing pictures back while the main
// thread zooms.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "colour/gui/ImagesCMS_Qt.h"
#include "components/Images_ViewChannels.h"
#include "components/gui/ImageWithZoom.h"
#include "core/Images64_Draw.h"
#include "core/gui/Images_Qt.h"
#include "platform/MainThread.h"
#include "platform/gui/MainThreadQt.h"
#include "tests/components/gui/ComponentsApp.h"

namespace chromlet {
namespace {

using testing::App;

// What the main window's renderer does, on the main thread: the work image to 8 bits, the view
// mode, the display copy, handed back under the frame's generation.
QImage Render(const TImageWithZoom::TMainWorkFrame& frame, TViewMode mode) {
  // The view mode is applied to this private 8-bit copy, so the frame's own image stays as it was.
  TImage32 work;
  work.Init();
  frame.Image->CopyToImage32(work);
  ImageApplyViewMode(work, mode);
  // The target must have the size of the work image before the display copy fills it.
  QImage bitmap(work.Width, work.Height, QImage::Format_BGR888);
  Image32CMSCopyToDisplay(work, bitmap, nullptr, false);
  // The picture has its own pixels by now, so the work buffer can be released by hand.
  work.Dispose();
  return bitmap;
}

// A view of 401 × 200 over a 16-bit picture whose left half is red and right half blue, with a
// stand-in renderer.
struct TViewFixture : testing::TWithApp {
  TImageWithZoom view;
  int renders = 0;
  explicit TViewFixture(int w = 401, int h = 200, int imageW = 800, int imageH = 400) {
    view.resize(w, h);
    view.Source.Realloc(imageW, imageH, true);
    for (int y = 0; y < imageH; ++y)
      for (int x = 0; x < imageW; ++x)
        view.Source.Image64.Pixel(x, y) =
            x < imageW / 2 ? TRGBAPixel64{60000, 0, 0, 65535} : TRGBAPixel64{0, 0, 60000, 65535};
    // Renders inside the change call itself: by the time the view's call returns, the picture has
    // been delivered under the generation of the frame it was made from. Tests can therefore check
    // pixels straight after a zoom or pan.
    view.OnChange = [this](TImageWithZoom* v) {
      ++renders;
      const auto frame = v->MainWorkFrame();
      v->DeliverMainBitmap(Render(frame, v->ViewMode), frame.Generation);
    };
    // The Before picture is the top left part of the visible bitmap, cut to the size of its pane.
    // QImage::copy gives it pixels of its own, so a later redraw of the source bitmap does not
    // touch it.
    view.OnRenderBefore = [](TImageWithZoom* v) { v->ViewZoomBefore.Bitmap = v->VisiblePartBitmap.copy(0, 0, v->ViewZoomBefore.Pane->Width, v->ViewZoomBefore.Pane->Height); };
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The pixels were written directly into the source, so the view has to be told before it is
    // laid out and fitted. The handlers are already in place by then and see these first changes.
    view.SourceImageChanged();
    view.LayoutPanes();
    view.ZoomToFit();
  }
  QImage Grab() { return view.grab().toImage(); }
  // Packs the four edges into one value, so that two views can be compared in a single check.
  TViewRect Rect(const TViewZoom& v) const { return {v.Left, v.Top, v.Right, v.Bottom}; }
};

TEST(ImageWithZoom, NoImageShowsTheBackground) {
  // There is no fixture here, and a QWidget may be created only once the application object
  // exists.
  App();
  TImageWithZoom view;
  view.resize(120, 80);
  // The low byte is red: 0x203040 comes out as red 0x40, green 0x30, blue 0x20.
  view.SetBackgroundColor(0x203040);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const QImage shot = view.grab().toImage();
  EXPECT_EQ(shot.pixelColor(60, 40), QColor(0x40, 0x30, 0x20));
  EXPECT_TRUE(ViewZoomIsEmpty(view.ViewZoomMain) || view.ViewZoomMain.Bitmap.isNull() || view.ViewZoomMain.ImageWidth == 0);
}

TEST(ImageWithZoom, SideBySideLayoutOf401Pixels) {
  TViewFixture f;
  f.view.Compare = true;
  // Compare is a plain field, so the new layout exists only after this call.
  f.view.LayoutPanes();
  // The main view is on the right and Before on the left, both 201 wide, with the divider at 200.
  EXPECT_EQ(f.view.Pane1.X, 201);
  EXPECT_EQ(f.view.Pane1.Width, 201);
  EXPECT_EQ(f.view.Pane2.X, 0);
  EXPECT_EQ(f.view.Pane2.Width, 201);
  EXPECT_EQ(f.view.Divider, (TViewRect{200, 0, 200, 200}));
  EXPECT_EQ(f.view.Pane1.View, &f.view.ViewZoomMain);
  EXPECT_EQ(f.view.Pane2.View, &f.view.ViewZoomBefore);
  f.view.ZoomToFit();
  const QImage shot = f.Grab();
  // The 16-bit channel 60000 becomes 234 in 8 bits (60000 / 256).
  EXPECT_EQ(shot.pixelColor(198, 100), QColor(0, 0, 234));  // the Before pane's blue half ends at 198
  EXPECT_EQ(shot.pixelColor(199, 100), QColor(0x80, 0x80, 0x80));
  EXPECT_EQ(shot.pixelColor(200, 100), QColor(0x80, 0x80, 0x80));
  EXPECT_NE(shot.pixelColor(201, 100), QColor(0x80, 0x80, 0x80));
  // The swap exchanges which view each pane shows, and does so without a separate LayoutPanes
  // call.
  f.view.SetCompareSwap(true);
  EXPECT_EQ(f.view.Pane2.View, &f.view.ViewZoomMain);
  f.view.SetVerticalCompare(true);
  // Stacked in a height of 200, the second pane ends at 99 and the first starts at 101.
  EXPECT_EQ(f.view.Pane1.Y, 101);
  EXPECT_EQ(f.view.Pane2.Height, 99);
}

TEST(ImageWithZoom, SplitCompareShowsOnePositionEitherSide) {
  TViewFixture f;
  f.view.Compare = true;
  f.view.SplitCompare = true;
  f.view.LayoutPanes();
  // In a split the pane still starts at 0 and only its visible part begins at 200, the same column
  // where the other side stops.
  EXPECT_EQ(f.view.Pane1.X, 0);
  EXPECT_EQ(f.view.Pane1.Left, 200);
  EXPECT_EQ(f.view.Pane2.Right, 200);
  EXPECT_EQ(f.Rect(f.view.ViewZoomMain), f.Rect(f.view.ViewZoomBefore));
  // A pan of the main side alone is still the same position on both sides.
  QTest::mousePress(&f.view, Qt::MiddleButton, {}, {300, 100});
  // The pointer starts at 300, right of the split, so the drag takes hold of the main side.
  QTest::mouseMove(&f.view, {280, 100});
  QTest::mouseRelease(&f.view, Qt::MiddleButton, {}, {280, 100});
  EXPECT_EQ(f.Rect(f.view.ViewZoomMain), f.Rect(f.view.ViewZoomBefore));
}

TEST(ImageWithZoom, PanningBeforeMovesAfterAndTheReverse) {
  TViewFixture f;
  f.view.Compare = true;
  f.view.LayoutPanes();
  // Fitted, the whole picture is visible and there is nowhere to pan to. Four times closer leaves
  // room in both directions.
  f.view.ZoomAt(-1, -1, 4);
  const TViewRect start = f.Rect(f.view.ViewZoomMain);
  QTest::mousePress(&f.view, Qt::MiddleButton, {}, {100, 100});  // Pane2: Before
  EXPECT_TRUE(f.view.Panning());
  EXPECT_EQ(f.view.ActivePane, &f.view.Pane2);
  // Dragging left by 10 and up by 5 uncovers what lies to the right and below, so Left and Top of
  // the shown part grow.
  QTest::mouseMove(&f.view, {90, 95});
  // Grabbed between press and release, because the stretched picture is drawn only while the pan
  // lasts.
  const QImage panning = f.Grab();  // the full "Before" picture stretched into the pane
  QTest::mouseRelease(&f.view, Qt::MiddleButton, {}, {90, 95});
  EXPECT_FALSE(f.view.Panning());
  const TViewRect moved = f.Rect(f.view.ViewZoomMain);
  EXPECT_EQ(moved, f.Rect(f.view.ViewZoomBefore));
  EXPECT_GT(moved.Left, start.Left);
  EXPECT_GT(moved.Top, start.Top);
  EXPECT_FALSE(panning.isNull());
  QTest::mousePress(&f.view, Qt::MiddleButton, {}, {300, 100});  // Pane1: After
  QTest::mouseMove(&f.view, {310, 100});
  QTest::mouseRelease(&f.view, Qt::MiddleButton, {}, {310, 100});
  // This drag goes right, so the shown part moves back to the left, and Before follows the main
  // view this time.
  EXPECT_LT(f.view.ViewZoomBefore.Left, moved.Left);
  EXPECT_EQ(f.Rect(f.view.ViewZoomMain), f.Rect(f.view.ViewZoomBefore));
  EXPECT_TRUE(f.view.MainReady);  // the renderer answered the pan's change
}

TEST(ImageWithZoom, SpaceAndLeftButtonPan) {
  TViewFixture f;
  f.view.ZoomAt(-1, -1, 2);
  const int left = f.view.ViewZoomMain.Left;
  f.view.setFocus();
  // Space has to be down before the button is pressed, since it turns the left button into a
  // panning one.
  QTest::keyPress(&f.view, Qt::Key_Space);
  QTest::mousePress(&f.view, Qt::LeftButton, {}, {200, 100});
  EXPECT_TRUE(f.view.Panning());
  QTest::mouseMove(&f.view, {150, 100});
  QTest::mouseRelease(&f.view, Qt::LeftButton, {}, {150, 100});
  QTest::keyRelease(&f.view, Qt::Key_Space);
  EXPECT_GT(f.view.ViewZoomMain.Left, left);
  int downs = 0;
  // Installed after the pan, so it counts only the clicks that follow the release of Space.
  f.view.OnMouseDown = [&](TImageWithZoom*, QMouseEvent*) { ++downs; };
  QTest::mouseClick(&f.view, Qt::LeftButton, {}, {200, 100});
  EXPECT_FALSE(f.view.Panning());
  EXPECT_EQ(downs, 1);
  QTest::mouseClick(&f.view, Qt::RightButton, {}, {200, 100});  // no popup menu: nothing
  EXPECT_EQ(downs, 1);
}

TEST(ImageWithZoom, ReferenceFollowsMainWithoutCallingBack) {
  TViewFixture f;
  // Half the size of the 800 × 400 source, which is where the factors in the checks below come
  // from.
  f.view.ReferenceImage.Alloc(400, 200);
  f.view.ReferenceImage.Fill({30000, 30000, 30000, 65535});
  f.view.Compare = true;
  f.view.SetShowReference(true);
  f.view.MakeVisiblePartReference();
  f.view.SetSyncReferenceZoom(true);
  int referenceChanges = 0;
  // Counting starts after the setup, so only the zoom that follows is seen.
  f.view.OnReferenceChange = [&](TImageWithZoom*) { ++referenceChanges; };
  f.view.ZoomAt(300, 100, 2);
  // Same relative part: the main rectangle scaled by 400 / 800.
  const TViewZoom& m = f.view.ViewZoomMain;
  // Both names refer to the live views, so later reads see the new position; the starting edge is
  // therefore saved as a plain number.
  const TViewZoom& r = f.view.ViewZoomReference;
  // The reference has half the scale, so its centre is half the main centre: (Left + Right) / 4.
  // The 1.5 allows for edges rounded to whole pixels.
  EXPECT_NEAR((r.Left + r.Right) / 2.0, (m.Left + m.Right) / 4.0, 1.5);
  EXPECT_NEAR(r.Right - r.Left, (m.Right - m.Left) / 2.0, 1.5);
  // One change and not two: the main view moved the reference, and the reference did not move it
  // again.
  EXPECT_EQ(referenceChanges, 1);
  // Panning the reference moves the main view.
  const int mainLeft = m.Left;
  QTest::mousePress(&f.view, Qt::MiddleButton, {}, {100, 100});
  EXPECT_EQ(f.view.ActivePane->View, &f.view.ViewZoomReference);
  QTest::mouseMove(&f.view, {60, 100});
  QTest::mouseRelease(&f.view, Qt::MiddleButton, {}, {60, 100});
  EXPECT_GT(m.Left, mainLeft);
  // The counter must be back at 0 once both directions of the sync have run.
  EXPECT_EQ(f.view.SyncDepth, 0);
}

TEST(ImageWithZoom, NoReferenceImageLoaded) {
  TViewFixture f;
  // No reference picture was allocated, so the view has to draw its notice instead.
  f.view.SetShowReference(true);
  f.view.MakeVisiblePartReference();
  const QImage& b = f.view.ViewZoomReference.Bitmap;
  ASSERT_EQ(b.size(), QSize(401, 200));
  // The extremes start at the opposite ends, so the first light pixel sets both.
  int white = 0, minX = b.width(), maxX = 0;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (b.pixelColor(x, y).lightness() > 128) {
        ++white;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
      }
  // Must accompany the centre check: with no light pixel at all, (401 + 0) / 2 = 200.5 would pass
  // as centred.
  EXPECT_GT(white, 50);
  EXPECT_NEAR((minX + maxX) / 2.0, 200, 4);  // centred
  EXPECT_EQ(b.pixelColor(5, 5), QColor(0, 0, 0));
}

TEST(ImageWithZoom, PressClearsShowBeforeAndZoomAtCentre) {
  TViewFixture f;
  f.view.SetShowBefore(true);
  EXPECT_EQ(f.view.Pane1.View, &f.view.ViewZoomBefore);
  QTest::mouseClick(&f.view, Qt::LeftButton, {}, {10, 10});
  EXPECT_FALSE(f.view.ShowBefore());
  EXPECT_EQ(f.view.Pane1.View, &f.view.ViewZoomMain);
  const TViewRect fit = f.Rect(f.view.ViewZoomMain);
  // Negative coordinates stand for the centre of the view, so the middle of the shown part must
  // not move.
  f.view.ZoomAt(-1, -1, 1.33333f);
  const TViewRect z = f.Rect(f.view.ViewZoomMain);
  EXPECT_NEAR((z.Left + z.Right) / 2.0, (fit.Left + fit.Right) / 2.0, 1);
  // Zooming in by 1.33333 narrows the shown part from 800 to about 600 source pixels.
  EXPECT_NEAR(double(fit.Right - fit.Left) / (z.Right - z.Left), 1.33333, 0.01);
}

TEST(ImageWithZoom, ResizeKeepsFitAndZoom) {
  TViewFixture f;
  f.view.resize(300, 300);
  EXPECT_TRUE(f.view.ViewZoomMain.Fit);
  // Zoom is source pixels per pane pixel. For 800 × 400 in 300 × 300 the width decides: 800 / 300
  // is more than 400 / 300.
  EXPECT_NEAR(f.view.ViewZoomMain.Zoom, 800.0 / 300, 0.01);
  f.view.ZoomAt(-1, -1, 2);
  const float zoom = f.view.ViewZoomMain.Zoom;
  f.view.resize(500, 250);
  // The kept zoom is 2.667 / 2 = 1.333, while a new fit at 500 × 250 would give 1.6, so the check
  // tells the two apart.
  EXPECT_NEAR(f.view.ViewZoomMain.Zoom, zoom, 0.02);
}

// A large source shrunk to fit is read from its half-size copy: the pane shows what fitting the
// whole source shows, within a level, with nothing shifted.
TEST(ImageWithZoom, LargeSourceFitsAsTheWholeWould) {
  TViewFixture f(200, 150, 2400, 1800);
  // The gradients stay within 16 bits: the largest value is 2399 × 27 = 64773.
  TImage64& source = f.view.Source.Image64;
  for (int y = 0; y < source.Height; ++y)
    for (int x = 0; x < source.Width; ++x) source.Pixel(x, y) = {uint16_t(x * 27), uint16_t(y * 36), uint16_t((x + y) * 15), 65535};
  // The source was rewritten after the fixture had announced it, so it must be announced again or
  // the reduced copy would still hold the old picture.
  f.view.SourceImageChanged();
  f.view.ZoomToFit();
  f.view.MakeVisiblePartMain();
  // The case is only meant for a real reduction; here 2400 pixels go into 200, a zoom of 12.
  ASSERT_GE(f.view.ViewZoomMain.Zoom, 2);
  const TImage64& shown = f.view.MainWorkImage();
  TImage64 whole;
  whole.Init();
  whole.Alloc(shown.Width, shown.Height);
  // The comparison picture is drawn into the same rectangle with the same background, so the
  // margins match as well and any shift shows up as a difference.
  const TViewRect r = ViewZoomImageRectInPane(f.view.ViewZoomMain);
  DrawImageFittedOpaque(whole, {r.Left, r.Top, r.Right, r.Bottom}, source, f.view.BackgroundPixel);
  int worst = 0;
  for (int32_t i = 0; i < whole.Size; ++i) {
    // The 16-bit channels are widened to int before the subtraction, so the differences can be
    // negative and abs works.
    const TRGBAPixel64 a = whole.Data[i], b = shown.Data[i];
    worst = std::max({worst, std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B)});
  }
  whole.Dispose();
  // One 8-bit level is 65535 / 255 = 257 in 16 bits.
  EXPECT_LE(worst, 257);
}

TEST(ImageWithZoom, ViewModesReachThePane) {
  struct TCase {
    TViewMode mode;
    QColor left;
  } cases[] = {{0, QColor(234, 0, 0)}, {1, QColor(0, 128, 128)}, {2, QColor(234, 220, 220)}, {6, QColor(56, 56, 56)},
               {9, QColor(6, 91, 122)}};  // luma (76 × 234) >> 8 = 69
  TViewFixture f;
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.mode));
    f.view.ViewMode = c.mode;
    // Assigning the mode field renders nothing, so the test makes the visible part again and calls
    // the handler itself.
    f.view.MakeVisiblePartMain();
    if (f.view.OnChange) f.view.OnChange(&f.view);
    EXPECT_EQ(f.Grab().pixelColor(100, 100), c.left);
  }
}

TEST(ImageWithZoom, ColourUnderTheMouse) {
  TViewFixture f;
  // Starts as true, so the check after the call proves that the function wrote the flag.
  bool inReference = true;
  EXPECT_EQ(f.view.GetColorAt(100, 100, inReference, 2), Pixel64ToBGRA({60000, 0, 0, 65535}));
  EXPECT_FALSE(inReference);
  // A point left of the view gives 0.
  EXPECT_EQ(f.view.GetColorAt(-5, 100, inReference, 2), 0u);
}

// The renderer on its own thread takes each frame's work image and posts its picture back while
// the main thread zooms: no buffer it holds is ever rewritten, stale pictures are dropped.
TEST(ImageWithZoom, RendererThreadHandsPicturesBackWhileZooming) {
  TViewFixture f(640, 360, 2000, 1200);
  // Pictures from the other thread reach the view through this runner, as events that the main
  // thread handles in processEvents.
  InstallQtMainThreadRunner();
  std::atomic<bool> stop{false};
  std::atomic<int> posted{0};
  // A QPointer turns null when its widget is destroyed, so a late picture does not meet a dangling
  // address.
  QPointer<TImageWithZoom> target(&f.view);
  // Guards frame, which the main thread replaces on every change and the renderer copies.
  std::mutex lock;
  // Filled before the thread starts, so there is work even before the first zoom.
  TImageWithZoom::TMainWorkFrame frame = f.view.MainWorkFrame();
  // Replaces the fixture's immediate renderer: the handler now only publishes the frame and the
  // picture comes later.
  f.view.OnChange = [&](TImageWithZoom* v) {
    std::lock_guard<std::mutex> hold(lock);
    frame = v->MainWorkFrame();
  };
  std::thread renderer([&] {
    uint64_t done = 0;
    while (!stop) {
      TImageWithZoom::TMainWorkFrame mine;
      {
        std::lock_guard<std::mutex> hold(lock);
        // Only the copy is made under the lock; rendering goes on without it, so a zoom never
        // waits for a whole picture.
        mine = frame;
      }
      // A generation already rendered is skipped, with a short sleep so the loop does not spin.
      if (!mine.Image || mine.Generation == done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      // The first pixel is read before and after rendering. A difference would mean the main
      // thread had written into a buffer the renderer still holds.
      const uint64_t before = mine.Image->Data ? mine.Image->Data[0].R : 0;
      QImage picture = Render(mine, 1);
      EXPECT_EQ(mine.Image->Data ? mine.Image->Data[0].R : 0, before);
      TImageWithZoom::PostMainBitmap(target, std::move(picture), mine.Generation);
      done = mine.Generation;
      ++posted;
    }
  });
  for (int k = 0; k < 60; ++k) {
    // The factors alternate between 0.75 and 1.33333, whose product is about 1, so the zoom swings
    // instead of running to a limit.
    f.view.ZoomAt(320 + (k % 7) * 10, 180, k % 2 ? 1.33333f : 0.75f);
    // Lets the posted pictures arrive between zooms, when many of them already belong to an older
    // generation.
    QApplication::processEvents();
  }
  // Waits at most about half a second (50 × 10 ms) for five pictures, so a slow machine cannot
  // hang the test.
  for (int i = 0; i < 50 && posted < 5; ++i) QTest::qWait(10);
  stop = true;
  // The thread uses this function's locals by reference, so it must have ended before they go.
  // Only then is the queue emptied of what it still posted.
  renderer.join();
  QApplication::processEvents();
  EXPECT_GT(posted.load(), 0);
  // The last picture delivered belongs to the last frame, or none was current yet.
  const auto last = f.view.MainWorkFrame();
  // Rendered from the present frame with no zoom in between, so its generation is current and the
  // result does not depend on thread timing.
  TImageWithZoom::PostMainBitmap(target, Render(last, 0), last.Generation);
  QApplication::processEvents();
  EXPECT_TRUE(f.view.MainReady);
  EXPECT_EQ(f.view.ViewZoomMain.Bitmap.size(), QSize(640, 360));
  // The runner and poster are global, so they are taken out again before the next test.
  InstallMainThreadRunner(nullptr);
  InstallMainThreadPoster(nullptr);
}

}  // namespace
}  // namespace chromlet
