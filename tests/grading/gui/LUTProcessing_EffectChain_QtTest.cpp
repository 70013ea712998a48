// The block diagram painted into a QImage: layout cells, colours, the hit tests over what was
// drawn, and a broken output index.
#include "grading/gui/LUTProcessing_EffectChain_Qt.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/UnicodeText.h"
#include "grading/ChromletPresets.h"
#include "grading/Controller.h"
#include "grading/LUTProcessing_RGBContrast.h"
#include "grading/gui/BlockDiagrams.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

class SignalPathDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QGuiApplication::instance()) app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

  static QColor At(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

 private:
  int argc_ = 1;
  char name_[8] = "test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};

// Input -> contrast -> A/B -> master (input 2 from the contrast block).
void Build(TLUTEffectChain& chain) {
  chain.InsertEffect(0, 0);
  chain.InsertEffect(11, 999);
  chain.InsertEffect(7, 999);
  chain.InsertEffect(15, 999);
}

TEST_F(SignalPathDraw, LayoutColoursAndHitTests) {
  testing::MessageCapture capture;
  TLUTEffectChain chain(nullptr);
  Build(chain);
  dynamic_cast<TRGBContrastAdjustments*>(chain.GetEffect(1))->Contrast->SetValue(0.8f);
  chain.ActiveBlock = 2;
  QImage image(260, 100, QImage::Format_RGB32);
  DrawSignalPath(chain, image, 3);
  if (const char* out = std::getenv("CHROMLET_DIAGRAM_PNG")) image.save(out);
  EXPECT_TRUE(capture.Texts().empty()) << capture.Texts().front();

  // Output (master) at column 4 = the visible block count, row 1; its input 1 one column left,
  // and so on to the input block; the master's input 2 sits one row lower.
  EXPECT_EQ((std::vector<int>{chain.Blocks[3].Column, chain.Blocks[2].Column, chain.Blocks[1].Column,
                              chain.Blocks[0].Column}),
            (std::vector<int>{4, 3, 2, 1}));
  EXPECT_EQ(chain.Blocks[1].Row, 1);
  for (const TLUTEffectBlock& b : chain.Blocks) EXPECT_TRUE(b.Placed);

  EXPECT_EQ(At(image, 0, 0), DiagramColor(0x505050));   // frame
  EXPECT_EQ(At(image, 5, 90), DiagramColor(0x303030));  // background
  // The highlighted master block has a white frame; its left edge at 45·4 + 17.
  EXPECT_EQ(At(image, 197, 32), DiagramColor(0xFFFFFF));
  // The A/B step works in the grid colour model: its frame is 0xC0A090, the active block is black.
  EXPECT_EQ(At(image, 152, 32), DiagramColor(0xC0A090));
  EXPECT_EQ(At(image, 170, 42), DiagramColor(0));
  // The input block's frame is the plain one, and its inactive-free caption area is the fill.
  EXPECT_EQ(At(image, 62, 32), DiagramColor(0x90A0C0));

  // The master's input-2 wire from the contrast block runs 24 pixels below the row.
  EXPECT_EQ(chain.Blocks[3].InputCount, 2);
  EXPECT_EQ(At(image, 180, 56), DiagramColor(0x808080));
  EXPECT_EQ(At(image, 215, 50), DiagramColor(0x808080));

  EXPECT_EQ(chain.BlockAtPoint(215, 32), 3);
  EXPECT_EQ(chain.BlockAtPoint(150, 30), 100 + 2);  // between contrast and A/B
  EXPECT_EQ(chain.NearestBlock(120, 30, false), 1);
}

// A new preset converted to version 2 shows all 18 blocks, each inside the picture, drawn, and
// clear of the others.
TEST_F(SignalPathDraw, ConvertedNewPresetShowsEveryBlockApart) {
  testing::MessageCapture capture;
  TControllersArray array;
  TChromletPreset preset(&array);
  preset.ConvertToV2();
  TLUTEffectChain& chain = *preset.Chain;
  QImage image(900, 160, QImage::Format_RGB32);
  DrawSignalPath(chain, image, -1);
  const std::string png = ::testing::TempDir() + "converted-preset-diagram.png";
  EXPECT_TRUE(image.save(QString::fromStdString(png)));
  EXPECT_TRUE(capture.Texts().empty()) << capture.Texts().front();

  const QColor background = DiagramColor(0x303030);
  std::vector<TDiagramRect> shown;
  for (int i = 0; i < chain.BlockCount(); ++i) {
    const TLUTEffectBlock& b = chain.Blocks[static_cast<size_t>(i)];
    SCOPED_TRACE(b.Caption);
    EXPECT_TRUE(b.Placed);
    EXPECT_FALSE(b.Hidden);
    const TDiagramRect r = chain.BlockRect(b);
    ASSERT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right < image.width() && r.Bottom < image.height())
        << r.Left << "," << r.Top << " " << r.Right << "," << r.Bottom;
    int drawn = 0;
    for (int y = r.Top; y <= r.Bottom; ++y)
      for (int x = r.Left; x <= r.Right; ++x) drawn += At(image, x, y) != background;
    EXPECT_GT(drawn, 2 * (36 + 28));  // at least the frame
    // The caption stays off the frame: both side edges are the frame colour all the way down.
    const int cx = 45 * b.Column + 35, cy = 30 * b.Row + 2, bottom = cy - 14 + (b.Height == 1 ? 28 : 58) - 1;
    const QColor frame = At(image, cx - 18, cy - 14);
    EXPECT_NE(frame, background);
    for (int y = cy - 14; y <= bottom; ++y) {
      EXPECT_EQ(At(image, cx - 18, y), frame) << "left edge, y=" << y;
      EXPECT_EQ(At(image, cx + 17, y), frame) << "right edge, y=" << y;
    }
    // No wire runs inside a tall block below its caption.
    if (b.Height != 1) {
      for (int y = cy + 16; y < bottom - 1; ++y)
        for (int x = cx - 15; x <= cx + 14; ++x) ASSERT_EQ(At(image, x, y), background) << x << "," << y;
    }
    // An input-1 wire from the block just left on the same row arrives straight on the centre line.
    if (b.Input1 >= 0) {
      const TLUTEffectBlock& from = chain.Blocks[static_cast<size_t>(b.Input1)];
      if (from.Row == b.Row && from.Column == b.Column - 1) {
        EXPECT_EQ(At(image, cx - 21, cy), DiagramColor(0x808080));
      }
    }
    for (const TDiagramRect& o : shown)
      EXPECT_FALSE(r.Left <= o.Right && o.Left <= r.Right && r.Top <= o.Bottom && o.Top <= r.Bottom)
          << "overlaps a block at " << o.Left << "," << o.Top;
    shown.push_back(r);
  }
  EXPECT_EQ(shown.size(), 18u);
}

TEST_F(SignalPathDraw, OutputOutsideTheChainIsReported) {
  testing::MessageCapture capture;
  TLUTEffectChain chain(nullptr);
  Build(chain);
  chain.OutputBlock = 9;
  QImage image(100, 60, QImage::Format_RGB32);
  DrawSignalPath(chain, image, -1);
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Error in TLUTEffectChain.DrawSignalPath, OutputBlock=9"});
  EXPECT_EQ(image.pixelColor(30, 30), DiagramColor(0x303030));
}

}  // namespace
}  // namespace chromlet
