#include "matching/NNPatchgrid.h"

#include <cmath>
#include <exception>
#include <limits>

#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "matching/Images_NN.h"

namespace chromlet {

namespace {

void PassToShowMessageProc(void*, const std::string& text) { ShowMessageProc(text); }

// The 22 layers: four stages of three 5 × 5 convolutions and a 2 × 2 pool (16, 32, 64, 128
// features; 384 → 186 → 87 → 37 → 12), then 256 features 5 × 5 and twice 3 × 3 (12 → 8 → 6 → 4),
// and two fully connected layers on the 4 × 4 × 256 volume.
std::vector<std::unique_ptr<TNNetLayer>> CornerNetworkLayers() {
  std::vector<std::unique_ptr<TNNetLayer>> layers;
  layers.push_back(std::make_unique<TNNetInput>(kPatchgridCNNInputSize, kPatchgridCNNInputSize, 3));
  for (const int32_t features : {16, 32, 64, 128}) {
    for (int i = 0; i < 3; ++i) layers.push_back(std::make_unique<TNNetConvolutionReLU>(features, 5));
    layers.push_back(std::make_unique<TNNetMaxPoolPortable>(2));
  }
  layers.push_back(std::make_unique<TNNetConvolutionReLU>(256, 5));
  layers.push_back(std::make_unique<TNNetConvolutionReLU>(256, 3));
  layers.push_back(std::make_unique<TNNetConvolutionReLU>(256, 3));
  layers.push_back(std::make_unique<TNNetFullConnectReLU>(64));
  layers.push_back(std::make_unique<TNNetFullConnectReLU>(8));
  return layers;
}

int32_t RoundToInt32(double v) {
  v = std::nearbyint(v);  // halves to even
  if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

}  // namespace

TPatchgridCNN::TPatchgridCNN()
    : network_(std::make_unique<THistoricalNets>()),
      input_(kPatchgridCNNInputSize, kPatchgridCNNInputSize, 3, 0.0f) {
  network_->SetMessageProc(&PassToShowMessageProc, nullptr);
  network_->AddLayers(CornerNetworkLayers());
}

TPatchgridCNN::~TPatchgridCNN() = default;

bool TPatchgridCNN::LoadWeights(const std::u16string& path) {
  try {
    const std::u16string withDat = path + u".dat";
    std::u16string chosen;
    if (FileExistsW(withDat)) chosen = withDat;
    else if (FileExistsW(path)) chosen = path;
    else return false;
    return network_->LoadWeightsFromFile(WideToUTF8(chosen));
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TPatchgridCNN.LoadWeights");
    return false;
  }
}

bool TPatchgridCNN::DetectCorners(const TImage32& image) {
  TImage32 copy;
  copy.Init();
  bool found = false;
  try {
    if (image.Width > 0 && image.Height > 0 && image.Data) {
      copy.ResizeFrom(image, kPatchgridCNNInputSize, kPatchgridCNNInputSize);
      if (copy.Data) {
        CopyImage32ToNetVolume(copy, input_, 255.0f);
        network_->SetMessageProc(&PassToShowMessageProc, nullptr);
        TNNetVolume output;
        if (network_->Compute(input_)) {
          network_->GetOutput(output);
          found = output.Size() == Corners.size();
          for (size_t i = 0; found && i < output.Size(); ++i) found = std::isfinite(output[i]);
          if (found)
            for (size_t i = 0; i < 4; ++i) {
              Corners[2 * i] =
                  RoundToInt32(double(output[2 * i]) * image.Width / kPatchgridCNNInputSize);
              Corners[2 * i + 1] =
                  RoundToInt32(double(output[2 * i + 1]) * image.Height / kPatchgridCNNInputSize);
            }
        }
      }
    }
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TPatchgridCNN.DetectCorners");
    found = false;
  }
  copy.Dispose();
  return found;
}

}  // namespace chromlet
