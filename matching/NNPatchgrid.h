// The neural chart-corner detector: a fixed 22-layer convolutional network (platform/
// NeuralNetwork) looks at a 384 × 384 copy of the image and regresses the centres of the
// chart's four corner patches. Engine code: no toolkit.
//
// The weight file "ColorChecker.dat" is data outside the program, trained by
// training/corners/train_corners.py; without one LoadWeights is false and the chart tool
// reports kNNDataNotAvailable. The network always answers, so VerifyChartCorners decides
// whether the answer is a chart.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Images.h"
#include "platform/NeuralNetwork.h"

namespace chromlet {

inline constexpr int32_t kPatchgridCNNInputSize = 384;
inline constexpr const char* kPatchgridCNNWeightsFile = "ColorChecker.dat";
inline constexpr const char* kNNDataNotAvailable = "NN Color chart detector data is not available.";
// Weights of the 22 layers: 15 convolutions and 2 fully connected layers, biases included.
inline constexpr size_t kPatchgridCNNWeightCount = 3621064;

class TPatchgridCNN {
 public:
  // The network, every weight and bias zero, and a zeroed 384 × 384 × 3 input volume (about
  // 16 MB). Throws std::bad_alloc only when that memory is not there, which the chart tool
  // reports as its failure to create the detector.
  TPatchgridCNN();
  ~TPatchgridCNN();
  TPatchgridCNN(const TPatchgridCNN&) = delete;
  TPatchgridCNN& operator=(const TPatchgridCNN&) = delete;

  // Loads path + ".dat" when that file exists, else path itself; false when neither exists or
  // the file is not a sound weight file for this network (its fault is reported through
  // ShowMessageProc and the weights stay as they were). Changes no process-wide state.
  bool LoadWeights(const std::u16string& path);

  // Runs the network on the image resized to 384 × 384 (aspect not kept) and fills Corners:
  // corner i = (round(o[2i] · Width / 384), round(o[2i + 1] · Height / 384)), halves to even;
  // corner 0 bottom right, 1 bottom left, 2 top right, 3 top left. False, with Corners
  // unchanged, for an empty image, a failed computation or an output that is not finite.
  // The outputs pass a ReLU, so a corner left of or above the frame comes out as 0 and a chart
  // partly outside the frame cannot be expressed; VerifyChartCorners refuses such answers.
  bool DetectCorners(const TImage32& image);

  std::array<int32_t, 8> Corners{};  // x0, y0, x1, y1, x2, y2, x3, y3 in image pixels
  THistoricalNets& Network() { return *network_; }
  TNNetVolume& Input() { return input_; }

 private:
  std::unique_ptr<THistoricalNets> network_;
  TNNetVolume input_;
};

// What VerifyChartCorners measured. Slot s is the patch in row s / 6, column s % 6 from the
// chart's top-left; the grey row (slots 18 … 23) runs from white to black.
struct TChartCornerCheck {
  bool InFrame = false;  // every corner strictly inside, every sample on the image
  bool Convex = false;   // top-left, top-right, bottom-right, bottom-left turn one way, clockwise
  bool GreyOrdered = false;
  double Residual = 0;      // RMS of the best 22 patches after the gain fit, over the mean level
  double GreyContrast = 0;  // white minus black patch, 0 … 255
  std::array<double, 3> Gain{};                  // R, G, B
  std::array<std::array<double, 3>, 24> Means{};  // R, G, B per slot
  bool Accepted = false;
};

// Limits found on the generator's validation split (true corners pass, see
// training/corners/train_corners.py --calibrate).
inline constexpr double kChartCornerMaxResidual = 0.22;
inline constexpr double kChartCornerMinGreyContrast = 40;
inline constexpr double kChartCornerGreyTolerance = 8;

// Whether corners (TPatchgridCNN::Corners: bottom right, bottom left, top right, top left)
// frame a 24-patch chart in the image: a homography from the corner patch centres to the grid,
// the mean of each patch's middle, a per-channel gain fitted to the chart's sRGB table, then the
// residual limit, the grey row ordered from white to black and a convex quad. False refuses
// the answer, which the chart tool treats as "not found".
bool VerifyChartCorners(const TImage32& image, const std::array<int32_t, 8>& corners,
                        TChartCornerCheck* check = nullptr);

}  // namespace chromlet
