// The neural chart-corner detector: a fixed 22-layer convolutional network (platform/
// NeuralNetwork) looks at a 384 × 384 copy of the image and regresses the centres of the
// chart's four corner patches. Engine code: no toolkit.
//
// No trained weights ship with the program: the weight file "ColorChecker.dat" is data outside
// it, and without one LoadWeights is false and the chart tool reports kNNDataNotAvailable.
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
  bool DetectCorners(const TImage32& image);

  std::array<int32_t, 8> Corners{};  // x0, y0, x1, y1, x2, y2, x3, y3 in image pixels
  THistoricalNets& Network() { return *network_; }
  TNNetVolume& Input() { return input_; }

 private:
  std::unique_ptr<THistoricalNets> network_;
  TNNetVolume input_;
};

}  // namespace chromlet
