// The gallery read by real clients: its PNG grabs probed by ImageMagick at scales 1 and 2, and
// its window driven by xdotool on an X screen (clicks, drags, double clicks), the values
// compared with the same gestures made by QTest.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "components/gui/GSwitch.h"
#include "components/gui/GlyphScrollBar.h"
#include "components/gui/ImageWithZoom.h"
#include "components/gui/GlyphScrollBarWithCaption.h"
#include "components/gui/PopUpEdit.h"
#include "tests/components/gallery/Gallery.h"
#include "tests/components/gui/ComponentsApp.h"
#include "tests/components/gui/GalleryDriver.h"
#include "tests/support/ExternalTools.h"

namespace chromlet {
namespace {

using testing::App;
using testing::Find;
using testing::HaveTool;
using testing::Move;
using testing::Probe;
using testing::RunTool;
using testing::Xdotool;

TEST(GalleryPng, ProbesAtScaleOneAndTwo) {
  if (!HaveTool("convert")) GTEST_SKIP() << "needs ImageMagick";
  App();
  gallery::TGalleryWindow layout;
  layout.ShowPage(27);
  layout.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&layout));
  QWidget* panel = Find<QWidget>(layout, "SwitchPanel");
  QWidget* blue = Find<QWidget>(layout, "stBlue");
  ASSERT_TRUE(panel && blue);
  const QPoint frame = panel->mapTo(&layout, QPoint(0, panel->height() / 2));
  const QPoint blueForm = blue->mapTo(&layout, QPoint(3, 3));
  const QPoint form(layout.width() - 6, layout.height() - 6);
  // A folder of this run's own: other builds on the machine run the same test.
  QTemporaryDir temporary;
  ASSERT_TRUE(temporary.isValid());
  const std::filesystem::path folder = temporary.path().toStdString();
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    const std::string png = (folder / ("page27_" + std::to_string(scale) + ".png")).string();
    QProcess gallery;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    gallery.setProcessEnvironment(env);
    gallery.start(QStringLiteral(CHROMLET_GALLERY), {QStringLiteral("--page"), QStringLiteral("27"), QStringLiteral("--png"),
                                                   QString::fromStdString(png)});
    ASSERT_TRUE(gallery.waitForFinished(60000));
    ASSERT_EQ(gallery.exitCode(), 0);
    EXPECT_EQ(RunTool("identify -format '%wx%h' '" + png + "'"),
              std::to_string(layout.width() * scale) + "x" + std::to_string(layout.height() * scale));
    for (int d = 0; d < scale; ++d) {
      EXPECT_EQ(Probe(png, form * scale + QPoint(d, d)), "0B0B0B");
      EXPECT_EQ(Probe(png, frame * scale + QPoint(d, 0)), "484848");
      EXPECT_EQ(Probe(png, (frame + QPoint(1, 0)) * scale + QPoint(d, 0)), "202020");
      EXPECT_EQ(Probe(png, (frame + QPoint(2, 0)) * scale + QPoint(d, 0)), "282828");
      EXPECT_EQ(Probe(png, blueForm * scale + QPoint(d, d)), "181838");  // stBlue's form: R 0x18, G 0x18, B 0x38
    }
  }
  std::filesystem::remove_all(folder);
}

// Page 30 as ImageMagick reads it: the combo popup and the sub-tool menu, open on the sheet,
// in the skin's dark colours; the popup just below its box.
TEST(GalleryPng, Page30PopupsAreDark) {
  if (!HaveTool("convert")) GTEST_SKIP() << "needs ImageMagick";
  App();
  gallery::TGalleryWindow layout;
  layout.ShowPage(30);
  layout.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&layout));
  QWidget* combo = Find<QWidget>(layout, "ComboLogs");
  QWidget* subtools = Find<QWidget>(layout, "RadioSubtools");
  ASSERT_TRUE(combo && subtools);
  const QPoint popup = combo->mapTo(&layout, QPoint(4, combo->height() + 5));
  const QPoint menu = subtools->mapTo(&layout, QPoint(subtools->width() + 90, 8));
  QTemporaryDir temporary;
  ASSERT_TRUE(temporary.isValid());
  auto dark = [](const std::string& hex) {
    if (hex.size() != 6) return false;
    for (int i = 0; i < 3; ++i)
      if (std::stoi(hex.substr(size_t(i) * 2, 2), nullptr, 16) >= 0x50) return false;
    return true;
  };
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    const std::string png = (temporary.path() + QStringLiteral("/page30_%1.png").arg(scale)).toStdString();
    QProcess gallery;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    gallery.setProcessEnvironment(env);
    gallery.start(QStringLiteral(CHROMLET_GALLERY), {QStringLiteral("--page"), QStringLiteral("30"), QStringLiteral("--png"),
                                                   QString::fromStdString(png)});
    ASSERT_TRUE(gallery.waitForFinished(60000));
    ASSERT_EQ(gallery.exitCode(), 0);
    EXPECT_EQ(Probe(png, popup * scale), "282828") << "the popup's fill";
    EXPECT_EQ(Probe(png, (popup - QPoint(4, 5 + 2)) * scale), "484848") << "the box's frame just above";
    const std::string menuFill = Probe(png, menu * scale);
    EXPECT_TRUE(dark(menuFill)) << menuFill;
  }
}

// Pixels whose red, green or blue differ; every pixel when the sizes differ.
int DifferingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return std::max(a.width() * a.height(), b.width() * b.height());
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
  return n;
}

// Runs for real under `xvfb-run -s "-screen 0 1920x1080x24"` (the GalleryOnXvfb test);
// elsewhere it skips, unless CHROMLET_EXPECT_XVFB says that screen must be there.
TEST(GalleryXvfb, ClicksDragsAndDoubleClicks) {
  App();
  const bool xvfb = QGuiApplication::platformName() == QLatin1String("xcb") && QGuiApplication::primaryScreen() &&
                    QGuiApplication::primaryScreen()->geometry() == QRect(0, 0, 1920, 1080);
  if (!xvfb || !HaveTool(std::getenv("XDOTOOL") ? std::getenv("XDOTOOL") : "xdotool")) {
    if (std::getenv("CHROMLET_EXPECT_XVFB") != nullptr) FAIL() << "no 1920 x 1080 X screen with xdotool";
    GTEST_SKIP() << "needs a 1920 x 1080 X screen and xdotool";
  }
  gallery::TGalleryWindow window;
  window.ShowPage(27);
  window.move(0, 0);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QString id;
  ASSERT_TRUE(Xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"), QStringLiteral("Chromlet gallery")}, &id));
  id = id.section(QLatin1Char('\n'), 0, 0);
  ASSERT_FALSE(id.isEmpty());

  // A click and a double click on a tumbler: on, then twice toggled.
  auto* tumbler = Find<TGlyphSwitch>(window, "Tumbler0");
  ASSERT_NE(tumbler, nullptr);
  ASSERT_FALSE(tumbler->State());
  int toggles = 0;
  tumbler->OnChange = [&](TController*) { ++toggles; };
  ASSERT_TRUE(Xdotool(Move(id, tumbler, {30, 12}) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
  EXPECT_TRUE(tumbler->State());
  ASSERT_TRUE(Xdotool(Move(id, tumbler, {30, 12}) +
                      QStringList{QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                                  QStringLiteral("80"), QStringLiteral("1")}));
  EXPECT_EQ(toggles, 3);
  EXPECT_TRUE(tumbler->State());
  const bool xState = tumbler->State();
  tumbler->SetStateSilent(false);
  QTest::mouseClick(tumbler, Qt::LeftButton, {}, {30, 12});
  testing::DoubleClick(tumbler, {30, 12});
  EXPECT_EQ(tumbler->State(), xState);

  // A drag of the bar's thumb by 60 pixels to the right, then with Shift.
  auto* bar = Find<TGlyphScrollBar>(window, "BarDefault");
  ASSERT_NE(bar, nullptr);
  auto thumbCentre = [&] {
    const TGlyphScrollBarRects r = bar->GetRects();
    return QPoint((r.Thumb.Left + r.Thumb.Right) / 2, 8);
  };
  const int before = bar->Position();
  const QPoint grip = thumbCentre();
  QStringList drag = Move(id, bar, grip) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")};
  for (int dx = 15; dx <= 60; dx += 15) drag += Move(id, bar, grip + QPoint(dx, 0));
  drag += QStringList{QStringLiteral("mouseup"), QStringLiteral("1")};
  ASSERT_TRUE(Xdotool(drag));
  const int xDragged = bar->Position();
  EXPECT_GT(xDragged, before);
  bar->SetPosition(before);
  QTest::mousePress(bar, Qt::LeftButton, {}, grip);
  for (int dx = 15; dx <= 60; dx += 15) QTest::mouseMove(bar, grip + QPoint(dx, 0));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, grip + QPoint(60, 0));
  EXPECT_EQ(bar->Position(), xDragged);

  // The labelled slider's caption dragged 100 pixels: a tenth of the range.
  auto* slider = Find<TGlyphScrollBarWithCaption>(window, "SliderDefault");
  ASSERT_NE(slider, nullptr);
  const int sliderBefore = slider->GetValue();
  QStringList captionDrag = Move(id, slider->CaptionBox(), {10, 8}) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")};
  for (int dx = 25; dx <= 100; dx += 25) captionDrag += Move(id, slider->CaptionBox(), {10 + dx, 8});
  captionDrag += QStringList{QStringLiteral("mouseup"), QStringLiteral("1")};
  ASSERT_TRUE(Xdotool(captionDrag));
  EXPECT_EQ(slider->GetValue(), sliderBefore + 10);
  EXPECT_EQ(slider->Bar()->Position(), sliderBefore + 10);

  // A double click on a bar opens its number editor; typing and Enter set the value.
  auto* editable = Find<TGlyphScrollBar>(window, "BarGradient");
  ASSERT_NE(editable, nullptr);
  const TGlyphScrollBarRects r = editable->GetRects();
  ASSERT_TRUE(Xdotool(Move(id, editable, {(r.Thumb.Left + r.Thumb.Right) / 2, 8}) +
                      QStringList{QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                                  QStringLiteral("80"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.2"),
                                  QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("12,5")}));
  ASSERT_NE(editable->PopupEditor(), nullptr);
  EXPECT_EQ(editable->PopupEditor()->text(), QStringLiteral("12.5"));
  // "type" takes every word after it: the key goes in a call of its own.
  ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
  EXPECT_EQ(editable->Position(), 13);
  EXPECT_FALSE(editable->PopupEditor()->isVisible());
}

// The image view panned by a middle-button drag on the X screen: the view after release is the
// one the same drag made by QTest gives, and the screen ImageMagick reads shows what the view
// paints.
TEST(GalleryXvfb, MiddleButtonPanOfTheImageView) {
  App();
  const bool xvfb = QGuiApplication::platformName() == QLatin1String("xcb") && QGuiApplication::primaryScreen() &&
                    QGuiApplication::primaryScreen()->geometry() == QRect(0, 0, 1920, 1080);
  if (!xvfb || !HaveTool(std::getenv("XDOTOOL") ? std::getenv("XDOTOOL") : "xdotool") || !HaveTool("import")) {
    if (std::getenv("CHROMLET_EXPECT_XVFB") != nullptr) FAIL() << "no 1920 x 1080 X screen with xdotool and ImageMagick";
    GTEST_SKIP() << "needs a 1920 x 1080 X screen, xdotool and ImageMagick";
  }
  gallery::TGalleryWindow window;
  window.ShowPage(28);
  window.move(0, 0);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QString id;
  ASSERT_TRUE(Xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"), QStringLiteral("Chromlet gallery")}, &id));
  id = id.section(QLatin1Char('\n'), 0, 0);
  ASSERT_FALSE(id.isEmpty());
  auto* view = Find<TImageWithZoom>(window, "SplitView");
  ASSERT_NE(view, nullptr);
  auto rectOf = [&] {
    const TViewZoom& v = view->ViewZoomMain;
    return std::array<int32_t, 4>{v.Left, v.Top, v.Right, v.Bottom};
  };
  const auto start = rectOf();
  const QPoint grip(360, 150), end(300, 110);

  QStringList drag = Move(id, view, grip) + QStringList{QStringLiteral("mousedown"), QStringLiteral("2")};
  for (int k = 1; k <= 4; ++k) drag += Move(id, view, grip + (end - grip) * k / 4);
  drag += QStringList{QStringLiteral("mouseup"), QStringLiteral("2")};
  ASSERT_TRUE(Xdotool(drag));
  // The release reaches the view through the X server: on a loaded machine after xdotool returns.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->Panning(); }, 5000));
  const auto panned = rectOf();
  EXPECT_EQ(panned[0] - start[0], grip.x() - end.x());  // one image pixel a screen pixel
  EXPECT_EQ(panned[1] - start[1], grip.y() - end.y());
  EXPECT_EQ(view->ViewZoomBefore.Left, panned[0]);  // both sides of the split moved
  const QImage painted = view->grab().toImage();

  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "chromlet_gallery_pan";
  std::filesystem::create_directories(folder);
  const std::string root = (folder / "root.png").string();
  const QRect onScreen(view->mapToGlobal(QPoint(0, 0)), view->size());
  // The backing store reaches the X server on a later turn of the event loop; under a loaded
  // sanitizer run that can be after the first grab.
  int differing = -1;
  for (int attempt = 0; attempt < 20 && differing != 0; ++attempt) {
    QTest::qWait(attempt == 0 ? 50 : 250);
    int status = 0;
    RunTool("import -window root '" + root + "'", &status);
    ASSERT_EQ(status, 0);
    const QImage screen(QString::fromStdString(root));
    ASSERT_TRUE(screen.rect().contains(onScreen));
    differing = DifferingPixels(screen.copy(onScreen), painted);
  }
  std::filesystem::remove_all(folder);
  EXPECT_EQ(differing, 0);

  // Back to the start and the same drag again, by QTest.
  auto qtestDrag = [&](QPoint from, QPoint to) {
    QTest::mousePress(view, Qt::MiddleButton, {}, from);
    for (int k = 1; k <= 4; ++k) QTest::mouseMove(view, from + (to - from) * k / 4);
    QTest::mouseRelease(view, Qt::MiddleButton, {}, to);
  };
  qtestDrag(end, grip);
  ASSERT_EQ(rectOf(), start);
  qtestDrag(grip, end);
  EXPECT_EQ(rectOf(), panned);
  EXPECT_EQ(DifferingPixels(view->grab().toImage(), painted), 0);
}

}  // namespace
}  // namespace chromlet
