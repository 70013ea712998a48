// The chart-corner detector: its 22 layers against OpenCV's dnn module built from the same
// random weights, the reading of the eight outputs into corners, the choice of weight file,
// the refusals (no file, malformed file, empty image, outputs that are not finite) and the
// copy of an image into the input volume.
#include "matching/NNPatchgrid.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <functional>
#include <locale>
#include <random>
#include <string>
#include <vector>

#include <opencv2/dnn.hpp>

#include "core/UnicodeText.h"
#include "matching/Images_NN.h"
#include "tests/core/TempFolder.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using testing::TempFolder;

// A weight file for the detector's network whose numbers come from value(layer, index), index
// counting the layer's biases first and then its weights, as the file lists them.
std::string WeightText(const THistoricalNets& net, const std::function<float(int32_t, size_t)>& value) {
  std::string text;
  for (int32_t i = 0; i < net.LayerCount(); ++i) text += net.Layer(i).StructureLine() + "\n";
  text += ">\n";
  char buffer[32];
  for (int32_t i = 0; i < net.LayerCount(); ++i) {
    const size_t n = net.Layer(i).Biases().size() + net.Layer(i).Weights().size();
    for (size_t j = 0; j < n; ++j) {
      const auto r = std::to_chars(buffer, buffer + sizeof buffer, value(i, j));
      text.append(buffer, r.ptr);
      text += j + 1 < n ? ' ' : '\n';
    }
  }
  return text;
}

// Weights that are zero everywhere, so the outputs are the last layer's eight biases.
std::string ConstantOutputs(const THistoricalNets& net, const std::vector<float>& outputs) {
  const int32_t last = net.LayerCount() - 1;
  return WeightText(net, [&](int32_t layer, size_t j) {
    return layer == last && j < outputs.size() ? outputs[j] : 0.0f;
  });
}

void WriteFile(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
  std::fclose(f);
}

struct TImageHolder {
  TImage32 Image;
  TImageHolder(int32_t w, int32_t h, uint32_t seed = 1) {
    Image.Init();
    Image.Alloc(w, h);
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < Image.Size; ++i) Image.Data[i] = PackedToPixel(rng() | 0xFF000000u);
  }
  ~TImageHolder() { Image.Dispose(); }
};

TEST(NNPatchgridTest, NetworkHasTheShapeOfTheDetector) {
  TPatchgridCNN cnn;
  const THistoricalNets& net = cnn.Network();
  ASSERT_EQ(net.LayerCount(), 22);
  EXPECT_EQ(net.WeightCount(), kPatchgridCNNWeightCount);
  // 384 → 372 → 186 → 174 → 87 → 75 → 37 → 25 → 12 → 8 → 6 → 4.
  const int32_t sizes[] = {384, 380, 376, 372, 186, 182, 178, 174, 87, 83, 79, 75, 37,
                           33,  29,  25,  12,  8,   6,   4,   1,   1};
  for (int32_t i = 0; i < 22; ++i) {
    EXPECT_EQ(net.Layer(i).OutX(), sizes[i]) << "layer " << i;
    EXPECT_EQ(net.Layer(i).OutY(), sizes[i]) << "layer " << i;
  }
  EXPECT_EQ(net.Layer(19).OutDepth(), 256);
  EXPECT_EQ(net.Layer(20).Weights().size(), size_t(4 * 4 * 256 * 64));
  EXPECT_EQ(net.Layer(21).OutDepth(), 8);
}

// The first fully connected layer's input as OpenCV flattens it (NCHW: depth, row, column),
// or, to show that the comparison catches a layout fault, with rows and columns exchanged.
enum class TPeerLayout { Ours, RowsAndColumnsSwapped };

// OpenCV's dnn module built from the same numbers: convolution weights [feature][depth][row =
// our y][column = our x]; our fully connected weights run x, y, depth. Returns the outputs of
// layers 20 and 21 (after their ReLU).
std::vector<cv::Mat> PeerOutputs(const THistoricalNets& net, const std::vector<std::vector<float>>& biases,
                                 const std::vector<std::vector<float>>& weights, const TNNetVolume& volume,
                                 TPeerLayout layout) {
  cv::dnn::Net peer;
  const int blob[] = {1, 3, 384, 384};
  cv::Mat input(4, blob, CV_32F);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 384; ++y)
      for (int x = 0; x < 384; ++x) input.ptr<float>(0, c, y)[x] = volume.Get(x, y, c);
  int32_t depth = 3, side = 384;
  for (int32_t i = 1; i < 22; ++i) {
    const TNNetLayer& l = net.Layer(i);
    const std::string name = "layer" + std::to_string(i);
    cv::dnn::LayerParams p;
    if (l.Kind() == TNNetLayerKind::ConvolutionReLU) {
      const int f = l.Param(0), k = l.Param(1);
      p.set("kernel_size", k);
      p.set("num_output", f);
      p.set("pad", 0);
      p.set("stride", 1);
      p.set("bias_term", true);
      const int shape[] = {f, depth, k, k};
      cv::Mat w(4, shape, CV_32F);
      const float* ours = weights[size_t(i)].data();
      for (int o = 0; o < f; ++o)
        for (int kx = 0; kx < k; ++kx)
          for (int ky = 0; ky < k; ++ky)
            for (int d = 0; d < depth; ++d) w.ptr<float>(o, d, ky)[kx] = *ours++;
      p.blobs = {w, cv::Mat(1, f, CV_32F, const_cast<float*>(biases[size_t(i)].data())).clone()};
      p.type = "Convolution";
      depth = f;
      side -= k - 1;
    } else if (l.Kind() == TNNetLayerKind::MaxPool) {
      p.set("pool", "max");
      p.set("kernel_size", 2);
      p.set("stride", 2);
      p.set("ceil_mode", false);
      p.type = "Pooling";
      side /= 2;
    } else {
      const int n = l.Param(0);
      const int inputs = depth * side * side;
      cv::Mat w(n, inputs, CV_32F);
      const float* ours = weights[size_t(i)].data();
      for (int o = 0; o < n; ++o)
        for (int x = 0; x < side; ++x)
          for (int y = 0; y < side; ++y)
            for (int d = 0; d < depth; ++d) {
              const int row = layout == TPeerLayout::Ours ? y : x, column = layout == TPeerLayout::Ours ? x : y;
              w.at<float>(o, (d * side + row) * side + column) = *ours++;
            }
      p.set("num_output", n);
      p.set("bias_term", true);
      p.set("axis", 1);
      p.blobs = {w, cv::Mat(1, n, CV_32F, const_cast<float*>(biases[size_t(i)].data())).clone()};
      p.type = "InnerProduct";
      depth = n;
      side = 1;
    }
    p.name = name;
    peer.addLayerToPrev(p.name, p.type, p);
    if (l.Kind() != TNNetLayerKind::MaxPool) {
      cv::dnn::LayerParams relu;
      relu.name = name + "_relu";
      relu.type = "ReLU";
      peer.addLayerToPrev(relu.name, relu.type, relu);
    }
  }
  peer.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  peer.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
  peer.setInput(input);
  std::vector<cv::Mat> outs;
  peer.forward(outs, std::vector<cv::String>{"layer20_relu", "layer21_relu"});
  return outs;
}

// Per output of a fully connected layer the accumulated magnitude |bias| + sum |weight × input|
// (our weights run x, y, depth and so does our input volume): the scale of the rounding of the
// sum itself and of what reaches it from the earlier layers, where the output alone can be
// small by cancellation.
std::vector<double> AccumulatedMagnitudes(const TNNetLayer& layer, const TNNetVolume& input) {
  const size_t n = layer.Biases().size();
  std::vector<double> out(n);
  const float* w = layer.Weights().data();
  for (size_t o = 0; o < n; ++o) {
    double sum = std::fabs(layer.Biases()[o]);
    for (int32_t x = 0; x < input.SizeX(); ++x)
      for (int32_t y = 0; y < input.SizeY(); ++y)
        for (int32_t d = 0; d < input.Depth(); ++d) sum += std::fabs(double(*w++) * input.Get(x, y, d));
    out[o] = sum;
  }
  return out;
}

// The largest |ours - theirs| relative to each output's accumulated magnitude.
double WorstRelativeError(const TNNetVolume& ours, const cv::Mat& theirs, const std::vector<double>& magnitudes) {
  const float* t = theirs.ptr<float>();
  double worst = 0;
  for (size_t i = 0; i < ours.Size(); ++i) worst = std::max(worst, std::fabs(double(ours[i]) - t[i]) / magnitudes[i]);
  return worst;
}

TEST(NNPatchgridTest, AgreesWithOpenCVDnnOnRandomWeights) {
  TPatchgridCNN cnn;
  THistoricalNets& net = cnn.Network();
  std::mt19937 rng(2024);
  std::vector<std::vector<float>> biases(22), weights(22);
  for (int32_t i = 0; i < 22; ++i) {
    const TNNetLayer& l = net.Layer(i);
    if (l.Biases().empty()) continue;
    const size_t fanIn = l.Weights().size() / l.Biases().size();
    const float a = std::sqrt(6.0f / float(fanIn));  // keeps the activations in range
    std::uniform_real_distribution<float> w(-a, a), b(0.0f, 0.2f);
    for (size_t j = 0; j < l.Biases().size(); ++j) biases[size_t(i)].push_back(b(rng));
    for (size_t j = 0; j < l.Weights().size(); ++j) weights[size_t(i)].push_back(w(rng));
  }
  ASSERT_TRUE(net.LoadWeightsFromText(WeightText(net, [&](int32_t i, size_t j) {
    const auto& b = biases[size_t(i)];
    return j < b.size() ? b[j] : weights[size_t(i)][j - b.size()];
  })));

  TImageHolder image(384, 384, 9);
  // A smooth picture with some noise, closer to a photograph than pure noise.
  for (int32_t y = 0; y < 384; ++y)
    for (int32_t x = 0; x < 384; ++x) {
      TBGRAPixel32& p = image.Image.Pixel(x, y);
      p.R = uint8_t((x * 2 / 3 + (rng() & 15)) & 255);
      p.G = uint8_t((y / 2 + 60 + (rng() & 15)) & 255);
      p.B = uint8_t(((x + y) / 4 + (rng() & 31)) & 255);
    }
  CopyImage32ToNetVolume(image.Image, cnn.Input(), 255.0f);
  ASSERT_TRUE(net.Compute(cnn.Input()));

  // Float sums in another order over 4096 inputs round by about sqrt(4096) × 2^-24 = 3.8e-6 of
  // the accumulated magnitude; with what the 19 layers before pass on, the two stay within 2e-7
  // (first) and 9e-7 (last layer) of it. A relative error per output is no measure: outputs
  // near 0 come from cancellation (0.10618 against 0.10649 there, 3e-3 of the output, is 1.1e-7
  // of the magnitude). A weight layout fault moves outputs by 1e-2 of it and more.
  constexpr double kTolerance = 1e-5;
  const std::vector<cv::Mat> outs = PeerOutputs(net, biases, weights, cnn.Input(), TPeerLayout::Ours);
  const std::vector<cv::Mat> swapped =
      PeerOutputs(net, biases, weights, cnn.Input(), TPeerLayout::RowsAndColumnsSwapped);
  ASSERT_EQ(outs.size(), 2u);
  ASSERT_EQ(swapped.size(), 2u);
  const std::vector<double> scale20 = AccumulatedMagnitudes(net.Layer(20), net.Output(19)),
                            scale21 = AccumulatedMagnitudes(net.Layer(21), net.Output(20));
  struct TLayerCase {
    const char* what;
    const TNNetVolume& ours;
    const cv::Mat& theirs;
    const cv::Mat& swappedLayout;
    const std::vector<double>& scale;
  };
  for (const TLayerCase& c : {TLayerCase{"first fully connected layer", net.Output(20), outs[0], swapped[0], scale20},
                              TLayerCase{"last layer", net.Output(21), outs[1], swapped[1], scale21}}) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.ours.Size(), c.theirs.total());
    const float* t = c.theirs.ptr<float>();
    int nonZero = 0;
    for (size_t i = 0; i < c.ours.Size(); ++i) {
      nonZero += t[i] != 0;
      EXPECT_NEAR(c.ours[i], t[i], kTolerance * c.scale[i]) << "output " << i;
    }
    EXPECT_GT(nonZero, int(c.ours.Size() / 4)) << "the random network went dark";
    EXPECT_GT(WorstRelativeError(c.ours, c.swappedLayout, c.scale), kTolerance) << "a layout fault would pass";
  }
}

TEST(NNPatchgridTest, OutputsBecomeCornersInImagePixels) {
  MessageCapture capture;
  TempFolder folder;
  TPatchgridCNN cnn;
  // path + ".dat" is taken before path itself.
  const std::string path = folder.File("ColorChecker.dat");
  WriteFile(path + ".dat", ConstantOutputs(cnn.Network(), {0.5f, 1.5f, 2.5f, 3.5f, 192, 96, 383.5f, 0}));
  WriteFile(path, ConstantOutputs(cnn.Network(), {7, 7, 7, 7, 7, 7, 7, 7}));
  ASSERT_TRUE(cnn.LoadWeights(UTF8ToWide(path)));

  // At 384 × 384 the corners are the outputs rounded, halves to even.
  TImageHolder square(384, 384);
  ASSERT_TRUE(cnn.DetectCorners(square.Image));
  EXPECT_EQ(cnn.Corners, (std::array<int32_t, 8>{0, 2, 2, 4, 192, 96, 384, 0}));
  // At 1000 × 500: x × 1000 / 384 and y × 500 / 384, so (192, 96) becomes (500, 125);
  // 0.5 → 1.30 → 1, 1.5 → 1.95 → 2, 2.5 → 6.51 → 7, 3.5 → 4.56 → 5, 383.5 → 998.70 → 999.
  TImageHolder wide(1000, 500);
  ASSERT_TRUE(cnn.DetectCorners(wide.Image));
  EXPECT_EQ(cnn.Corners, (std::array<int32_t, 8>{1, 2, 7, 5, 500, 125, 999, 0}));
  EXPECT_TRUE(MessageCapture::Texts().empty());

  // Without path + ".dat" the plain path is read.
  std::filesystem::remove(path + ".dat");
  ASSERT_TRUE(cnn.LoadWeights(UTF8ToWide(path)));
  EXPECT_EQ(cnn.Network().Layer(21).Biases()[0], 7.0f);
}

TEST(NNPatchgridTest, RefusesWhatItCannotUse) {
  MessageCapture capture;
  TempFolder folder;
  TPatchgridCNN cnn;
  // No weight file: false, and the caller reports.
  EXPECT_FALSE(cnn.LoadWeights(UTF8ToWide(folder.File("ColorChecker.dat"))));
  EXPECT_TRUE(MessageCapture::Texts().empty());

  // A truncated file and one of another network are refused, reported, weights unchanged.
  const std::string good = ConstantOutputs(cnn.Network(), {1, 2, 3, 4, 5, 6, 7, 8});
  const std::string path = folder.File("weights.dat");
  WriteFile(path, good.substr(0, good.size() - 40));
  EXPECT_FALSE(cnn.LoadWeights(UTF8ToWide(path)));
  std::string otherNetwork = good;
  otherNetwork.replace(otherNetwork.find("TNNetFullConnectReLU 8"), 22, "TNNetFullConnectReLU 9");
  WriteFile(path, otherNetwork);
  EXPECT_FALSE(cnn.LoadWeights(UTF8ToWide(path)));
  const auto texts = MessageCapture::Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].rfind("Error in THistoricalNets.LoadWeights, the file ends before number ", 0), 0u);
  EXPECT_EQ(texts[1], "Error in THistoricalNets.LoadWeights, layer 21 is \"TNNetFullConnectReLU 9\" "
                      "instead of \"TNNetFullConnectReLU 8\"");
  EXPECT_EQ(cnn.Network().Layer(21).Biases()[0], 0.0f);

  // An empty image: false, corners untouched.
  cnn.Corners.fill(-5);
  TImage32 empty;
  empty.Init();
  EXPECT_FALSE(cnn.DetectCorners(empty));
  EXPECT_EQ(cnn.Corners[0], -5);

  // Weights that overflow: the first layer's biases near the single limit, the second's
  // weights 1, everything else 0, so the sums reach infinity and 0 × infinity gives NaN.
  WriteFile(path, WeightText(cnn.Network(), [](int32_t layer, size_t j) {
              if (layer == 1 && j < 16) return 3e38f;
              if (layer == 2 && j >= 16) return 1.0f;
              return 0.0f;
            }));
  ASSERT_TRUE(cnn.LoadWeights(UTF8ToWide(path)));
  TImageHolder image(500, 400);
  EXPECT_FALSE(cnn.DetectCorners(image.Image));
  EXPECT_EQ(cnn.Corners[0], -5);
}

// A numeric punctuation with a decimal comma, as some locales have.
struct TCommaNumbers : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(NNPatchgridTest, LoadingLeavesTheProcessLocaleAlone) {
  TempFolder folder;
  TPatchgridCNN cnn;
  const std::string path = folder.File("weights.dat");
  WriteFile(path, ConstantOutputs(cnn.Network(), {0.25f, 1.5f, 2, 3, 4, 5, 6, 7.75f}));
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new TCommaNumbers));
  const std::string cNumeric = std::setlocale(LC_NUMERIC, nullptr);
  const bool loaded = cnn.LoadWeights(UTF8ToWide(path));
  const char point = std::use_facet<std::numpunct<char>>(std::locale()).decimal_point();
  const std::string cAfter = std::setlocale(LC_NUMERIC, nullptr);
  std::locale::global(saved);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(cnn.Network().Layer(21).Biases()[0], 0.25f);
  EXPECT_EQ(cnn.Network().Layer(21).Biases()[7], 7.75f);
  EXPECT_EQ(point, ',');
  EXPECT_EQ(cAfter, cNumeric);
}

TEST(NNPatchgridTest, ImageEntersTheVolumeColumnByColumn) {
  MessageCapture capture;
  TImageHolder image(384, 384, 4);
  TNNetVolume volume(384, 384, 3, -1.0f);
  CopyImage32ToNetVolume(image.Image, volume, 255.0f);
  size_t i = 0;
  bool same = true;
  for (int32_t x = 0; x < 384 && same; ++x)
    for (int32_t y = 0; y < 384 && same; ++y) {
      const TBGRAPixel32 p = image.Image.Pixel(x, y);
      same = volume[i] == float(p.R) && volume[i + 1] == float(p.G) && volume[i + 2] == float(p.B);
      i += 3;
    }
  EXPECT_TRUE(same) << "value " << i;
  // Scale 1 gives byte / 255.
  TImageHolder small(2, 1);
  small.Image.Data[1] = {0, 51, 255, 255};
  TNNetVolume unit(2, 1, 3);
  CopyImage32ToNetVolume(small.Image, unit, 1.0f);
  EXPECT_FLOAT_EQ(unit.Get(1, 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(unit.Get(1, 0, 1), 0.2f);
  EXPECT_FLOAT_EQ(unit.Get(1, 0, 2), 0.0f);
  EXPECT_TRUE(MessageCapture::Texts().empty());

  // Another size (or depth) is reported and the volume stays as it was.
  for (TNNetVolume wrong : {TNNetVolume(383, 384, 3, -1.0f), TNNetVolume(384, 384, 4, -1.0f)}) {
    MessageCapture::Clear();
    CopyImage32ToNetVolume(image.Image, wrong, 255.0f);
    EXPECT_EQ(MessageCapture::Texts(),
              std::vector<std::string>{"Error in CopyImage32ToNetVolume, Sizes mismatch"});
    EXPECT_EQ(wrong[0], -1.0f);
  }
}

}  // namespace
}  // namespace chromlet
