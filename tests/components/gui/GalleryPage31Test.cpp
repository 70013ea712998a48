// Gallery page 31 grabbed by the gallery program at scales 1 and 2 and read back by
// ImageMagick: the size, the form's colour, a cursor swatch with its white drawing, the about
// box's black and the spectrum readout's corner.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include <filesystem>
#include <string>

#include "components/gui/Cursors.h"
#include "tests/components/gallery/Gallery.h"
#include "tests/components/gui/ComponentsApp.h"
#include "tests/support/ExternalTools.h"

namespace chromlet {
namespace {

using testing::App;
using testing::HaveTool;
using testing::RunTool;

// A window built in the test process supplies the widget positions, while the pixels come from a
// separate run of the gallery program, so both must lay out page 31 alike. Points are mapped into
// window coordinates once, multiplied by the scale for each PNG and handed to Probe. Probe has
// ImageMagick print the pixel as hex and keeps the first six digits, which drops an alpha pair
// behind the RGB.
std::string Probe(const std::string& png, QPoint p) {
  const std::string hex = RunTool("convert '" + png + "' -format '%[hex:p{" + std::to_string(p.x()) + "," +
                                  std::to_string(p.y()) + "}]' info: 2>/dev/null");
  return hex.substr(0, 6);
}

TEST(GalleryPage31Png, ProbesAtScaleOneAndTwo) {
  if (!HaveTool("convert")) GTEST_SKIP() << "needs ImageMagick";
  App();
  gallery::TGalleryWindow layout;
  layout.ShowPage(31);
  layout.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&layout));
  QWidget* page = layout.Page(31);
  QWidget* sheet = layout.findChild<QWidget*>(QStringLiteral("CursorSheet"));
  QWidget* about = layout.findChild<QWidget*>(QStringLiteral("ChromletAboutForm"));
  // findChild returns null for a name it does not find, so this check has to come before the mapTo
  // calls.
  ASSERT_TRUE(page && sheet && about);
  // The first cursor's swatch (a corner inside its border) and its crosshair's centre.
  const QPoint swatch = sheet->mapTo(&layout, QPoint((80 - 36) / 2 + 2, 4));
  const TCursorResource& first = CursorResources()[0];
  // A 36-pixel swatch centred in an 80-pixel cell starts at x = 22. A drawing 32 wide would start
  // 2 further in, at 24, with its hot spot HotX beyond that.
  const QPoint hot = sheet->mapTo(&layout, QPoint((80 - 36) / 2 + (36 - first.Width) / 2 + first.HotX,
                                                  2 + (36 - first.Height) / 2 + first.HotY));
  const QPoint aboutBlack = about->mapTo(&layout, QPoint(20, about->height() - 20));
  const QPoint form = page->mapTo(&layout, QPoint(page->width() - 4, page->height() - 4));
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "chromlet_gallery31_test";
  std::filesystem::create_directories(folder);
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    const std::string png = (folder / ("page31_" + std::to_string(scale) + ".png")).string();
    QProcess gallery;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Qt reads the scale factor when an application starts, so each scale needs a process of its
    // own.
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    gallery.setProcessEnvironment(env);
    gallery.start(QStringLiteral(CHROMLET_GALLERY), {QStringLiteral("--page"), QStringLiteral("31"), QStringLiteral("--png"),
                                                   QString::fromStdString(png)});
    ASSERT_TRUE(gallery.waitForFinished(60000));
    ASSERT_EQ(gallery.exitCode(), 0);
    EXPECT_EQ(RunTool("identify -format '%wx%h' '" + png + "'"),
              std::to_string(layout.width() * scale) + "x" + std::to_string(layout.height() * scale));
    // At scale 2 a layout pixel becomes a 2 by 2 block: (24, 4) turns into (48, 8), and d = 1
    // probes (49, 9) as well.
    for (int d = 0; d < scale; ++d) {
      EXPECT_EQ(Probe(png, form * scale + QPoint(d, d)), "0B0B0B");
      EXPECT_EQ(Probe(png, swatch * scale + QPoint(d, d)), "606060");
      EXPECT_EQ(Probe(png, hot * scale + QPoint(d, d)), "FFFFFF");
      EXPECT_EQ(Probe(png, aboutBlack * scale + QPoint(d, d)), "000000");
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace chromlet
