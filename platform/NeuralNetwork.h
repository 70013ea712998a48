// A small convolutional network of our own: volumes, four layer kinds (input, valid
// convolution with bias and ReLU, max pool, fully connected with ReLU), a forward pass and a
// text weight format. It serves the chart-corner detector and depends on the standard library
// only (no toolkit, no OpenCV).
//
// Volumes hold SizeX × SizeY × Depth singles with depth fastest, then y, then x:
// index (x · SizeY + y) · Depth + d. An image enters column by column (x outermost).
//
// Layer arithmetic:
// - TNNetConvolutionReLU (F features of K × K): no padding, stride 1, so the output is
//   (X − K + 1) × (Y − K + 1) × F; out = max(0, bias[f] + Σ w[f][kx][ky][d] · in(x+kx, y+ky, d)).
// - TNNetMaxPoolPortable (pool P): stride P, no padding; odd sizes are floored (75 → 37 for
//   P = 2); out(x, y, d) = the largest in(P·x + i, P·y + j, d), i, j < P.
// - TNNetFullConnectReLU (N outputs): out[n] = max(0, bias[n] + Σ w[n][i] · in[i]) with i the
//   input's volume index.
// NaN passes through ReLU and pooling, so a broken computation shows in the output.
//
// Weight file (text, "." decimals, read with std::from_chars, never a locale):
//   one structure line per layer, its class name and its numbers:
//     TNNetInput X Y D | TNNetConvolutionReLU F K | TNNetMaxPoolPortable P | TNNetFullConnectReLU N
//   a line holding ">";
//   then, for every layer with weights in layer order, its F (or N) biases followed by its
//   weights: convolution filter by filter, each filter in the input window's volume order
//   (kx outermost, then ky, then d fastest); fully connected neuron by neuron, each in its
//   input's volume order. Numbers are separated by any ASCII white space; our writer puts each
//   layer on a line of its own. The structure must equal the network's, the count must be
//   exact, every number finite, and nothing but white space may follow the last one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace chromlet {

class TNNetVolume {
 public:
  TNNetVolume() = default;
  TNNetVolume(int32_t sizeX, int32_t sizeY, int32_t depth, float initial = 0.0f);

  void ReSize(int32_t sizeX, int32_t sizeY, int32_t depth, float initial = 0.0f);
  void Fill(float value);
  int32_t SizeX() const { return sizeX_; }
  int32_t SizeY() const { return sizeY_; }
  int32_t Depth() const { return depth_; }
  size_t Size() const { return data_.size(); }
  size_t IndexOf(int32_t x, int32_t y, int32_t d) const {
    return (size_t(x) * size_t(sizeY_) + size_t(y)) * size_t(depth_) + size_t(d);
  }
  float Get(int32_t x, int32_t y, int32_t d) const { return data_[IndexOf(x, y, d)]; }
  void Set(int32_t x, int32_t y, int32_t d, float v) { data_[IndexOf(x, y, d)] = v; }
  float* Data() { return data_.data(); }
  const float* Data() const { return data_.data(); }
  float& operator[](size_t i) { return data_[i]; }
  float operator[](size_t i) const { return data_[i]; }

 private:
  int32_t sizeX_ = 0, sizeY_ = 0, depth_ = 0;
  std::vector<float> data_;
};

enum class TNNetLayerKind { Input, ConvolutionReLU, MaxPool, FullConnectReLU };

// One layer: its kind, its numbers, and after it joined a network its output sizes, weights
// and biases. Weights and biases start at zero.
class TNNetLayer {
 public:
  virtual ~TNNetLayer() = default;
  TNNetLayerKind Kind() const { return kind_; }
  // The layer's structure line ("TNNetConvolutionReLU 16 5").
  std::string StructureLine() const;
  int32_t OutX() const { return outX_; }
  int32_t OutY() const { return outY_; }
  int32_t OutDepth() const { return outDepth_; }
  // Biases (one per feature or neuron) and weights in the file's order; they change only
  // through the network's loader.
  const std::vector<float>& Biases() const { return biases_; }
  const std::vector<float>& Weights() const { return weights_; }
  int32_t Param(int i) const { return params_[i]; }

 protected:
  TNNetLayer(TNNetLayerKind kind, int32_t a, int32_t b, int32_t c) : kind_(kind), params_{a, b, c} {}

 private:
  friend class THistoricalNets;
  TNNetLayerKind kind_;
  int32_t params_[3];
  int32_t outX_ = 0, outY_ = 0, outDepth_ = 0;
  std::vector<float> biases_;
  std::vector<float> weights_;
};

class TNNetInput : public TNNetLayer {
 public:
  TNNetInput(int32_t sizeX, int32_t sizeY, int32_t depth)
      : TNNetLayer(TNNetLayerKind::Input, sizeX, sizeY, depth) {}
};

class TNNetConvolutionReLU : public TNNetLayer {
 public:
  TNNetConvolutionReLU(int32_t features, int32_t featureSize)
      : TNNetLayer(TNNetLayerKind::ConvolutionReLU, features, featureSize, 0) {}
};

class TNNetMaxPoolPortable : public TNNetLayer {
 public:
  explicit TNNetMaxPoolPortable(int32_t poolSize)
      : TNNetLayer(TNNetLayerKind::MaxPool, poolSize, 0, 0) {}
};

class TNNetFullConnectReLU : public TNNetLayer {
 public:
  explicit TNNetFullConnectReLU(int32_t outputs)
      : TNNetLayer(TNNetLayerKind::FullConnectReLU, outputs, 0, 0) {}
};

// Reports of the network (load errors, a wrong input size) go to this procedure with its user
// pointer; without one they are dropped.
using TNNetMessageProc = void (*)(void* user, const std::string& text);

class THistoricalNets {
 public:
  THistoricalNets();
  ~THistoricalNets();
  THistoricalNets(const THistoricalNets&) = delete;
  THistoricalNets& operator=(const THistoricalNets&) = delete;

  // Appends the layers in order (the first must be the only TNNetInput) and sizes their
  // weights. A layer that does not fit its input (a kernel larger than it, a zero size, a
  // product beyond the sizes a volume may hold) is reported and the call returns false with
  // the network unchanged.
  bool AddLayers(std::vector<std::unique_ptr<TNNetLayer>> layers);
  int32_t LayerCount() const { return int32_t(layers_.size()); }
  TNNetLayer& Layer(int32_t i) { return *layers_[size_t(i)]; }
  const TNNetLayer& Layer(int32_t i) const { return *layers_[size_t(i)]; }
  size_t WeightCount() const;  // every bias and weight of the file

  void SetMessageProc(TNNetMessageProc proc, void* user);
  // Worker threads of Compute; 0 takes the processor count (at most 8). Outputs do not depend
  // on it: every output value is summed by one thread in one fixed order.
  void SetThreadCount(int32_t count);

  // Reads the weights part of a weight file. On any fault the weights stay as they were, the
  // fault is reported and the result is false.
  bool LoadWeightsFromFile(const std::string& utf8Path);
  bool LoadWeightsFromText(std::string_view text);
  std::string SaveWeightsToText() const;
  bool SaveWeightsToFile(const std::string& utf8Path) const;

  // Runs every layer on the input; false (reported) when it does not match the input layer.
  bool Compute(const TNNetVolume& input);
  // The last layer's output after Compute.
  void GetOutput(TNNetVolume& output) const;
  const TNNetVolume& Output(int32_t layer) const;

 private:
  void Report(const std::string& text) const;
  void PackConvolution(size_t layer);
  std::vector<std::unique_ptr<TNNetLayer>> layers_;
  std::vector<TNNetVolume> outputs_;
  std::vector<std::vector<float>> packed_;  // convolution weights in the kernel's order
  TNNetMessageProc proc_ = nullptr;
  void* user_ = nullptr;
  int32_t threads_ = 0;
};

}  // namespace chromlet
