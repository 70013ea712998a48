// libFuzzer target of the network's weight file reader: any bytes as the text of a small
// network's weights (input 6 × 6 × 2, a 3 × 3 convolution of 3 features, a pool, a fully
// connected layer of 2), then one forward pass with whatever was loaded.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/NeuralNetwork.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  chromlet::THistoricalNets net;
  std::vector<std::unique_ptr<chromlet::TNNetLayer>> layers;
  layers.push_back(std::make_unique<chromlet::TNNetInput>(6, 6, 2));
  layers.push_back(std::make_unique<chromlet::TNNetConvolutionReLU>(3, 3));
  layers.push_back(std::make_unique<chromlet::TNNetMaxPoolPortable>(2));
  layers.push_back(std::make_unique<chromlet::TNNetFullConnectReLU>(2));
  if (!net.AddLayers(std::move(layers))) __builtin_trap();
  net.SetThreadCount(1);
  const bool loaded =
      net.LoadWeightsFromText(std::string_view(reinterpret_cast<const char*>(data), size));
  // Every weight that was loaded is finite; a refused file leaves the zeros.
  for (int32_t i = 0; i < net.LayerCount(); ++i)
    for (const float w : net.Layer(i).Weights())
      if (!std::isfinite(w) || (!loaded && w != 0.0f)) __builtin_trap();
  chromlet::TNNetVolume input(6, 6, 2, 1.0f);
  if (!net.Compute(input)) __builtin_trap();
  return 0;
}
