// Volumes, the layer list and the forward pass. Convolutions run the kernel of the best level
// the processor has, spread over worker threads by output column and feature block; pooling
// and the fully connected layers are small and run on the calling thread.
#include "platform/NeuralNetwork.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>

#include "platform/NeuralNetwork_internal.h"

namespace chromlet {

namespace {

// A volume or a weight array larger than this (in singles) is refused: 1 GB.
constexpr int64_t kMaxVolumeValues = int64_t(1) << 28;
// This also caps a count given to SetThreadCount: Compute takes the smaller of the two.
constexpr int32_t kMaxThreads = 8;

using nndetail::TConvArgs;

void ConvColumn(const TConvArgs& a, int32_t ox, int32_t first, int32_t count) {
  switch (nndetail::ConvKernelLevel()) {
    case 3: return nndetail::ConvColumnAVX512(a, ox, first, count);
    case 2: return nndetail::ConvColumnAVX2(a, ox, first, count);
    default: return nndetail::ConvColumnBaseline(a, ox, first, count);
  }
}

// Work items are (feature group, column) pairs, feature group outermost so the threads share
// one group's weights in the cache. Each item writes its own outputs only.
void RunConvolution(const TConvArgs& a, int32_t threads) {
  // Both divisions round up. With blocks of 16, 40 features give 3 blocks and 2 groups; at OutX =
  // 10 that makes 20 items, and item 13 is group 1, column 3, starting at block 2 with the one
  // block that is left.
  const int32_t blocks = (a.Features + nndetail::kFeatureBlock - 1) / nndetail::kFeatureBlock;
  // Two blocks go into an item because the AVX-512 kernel sums two at a time; a single block falls
  // back to its narrower tile.
  constexpr int32_t kBlocksPerItem = 2;
  const int32_t groups = (blocks + kBlocksPerItem - 1) / kBlocksPerItem;
  const int64_t items = int64_t(groups) * a.OutX;
  auto runItem = [&](int64_t item) {
    const int32_t group = int32_t(item / a.OutX);
    const int32_t ox = int32_t(item % a.OutX);
    const int32_t first = group * kBlocksPerItem;
    ConvColumn(a, ox, first, std::min(kBlocksPerItem, blocks - first));
  };
  const int64_t workers = std::min<int64_t>(threads, items);
  if (workers <= 1) {
    for (int64_t i = 0; i < items; ++i) runItem(i);
    return;
  }
  // The post-increment hands each item index to exactly one thread, so a slow thread takes fewer
  // items and no split has to be planned ahead.
  std::atomic<int64_t> next{0};
  auto work = [&] {
    for (int64_t i = next++; i < items; i = next++) runItem(i);
  };
  std::vector<std::thread> pool;
  // With the room reserved, growing the vector cannot throw once threads are running; destroying a
  // joinable std::thread ends the process.
  pool.reserve(size_t(workers - 1));
  try {
    for (int64_t t = 1; t < workers; ++t) pool.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked: the ones there are (and this one) take every item.
  }
  work();
  // The workers hold references to locals of this function and of its caller, so they must all
  // finish before it returns.
  for (auto& t : pool) t.join();
}

void RunMaxPool(const TNNetVolume& in, int32_t pool, TNNetVolume& out) {
  const int32_t depth = in.Depth();
  for (int32_t x = 0; x < out.SizeX(); ++x)
    for (int32_t y = 0; y < out.SizeY(); ++y) {
      float* o = out.Data() + out.IndexOf(x, y, 0);
      const float* first = in.Data() + in.IndexOf(pool * x, pool * y, 0);
      // Starting from the window's first cell rather than from zero keeps the result right when
      // every value is negative.
      std::copy(first, first + depth, o);
      // NaN is sticky here: a NaN input replaces the running maximum, and afterwards a number
      // compares neither greater nor as NaN, so the NaN stays.
      for (int32_t i = 0; i < pool; ++i)
        for (int32_t j = 0; j < pool; ++j) {
          const float* v = in.Data() + in.IndexOf(pool * x + i, pool * y + j, 0);
          for (int32_t d = 0; d < depth; ++d)
            o[d] = (v[d] > o[d] || std::isnan(v[d])) ? v[d] : o[d];
        }
    }
}

void RunFullConnect(const TNNetVolume& in, const std::vector<float>& weights,
                    const std::vector<float>& biases, TNNetVolume& out) {
  const size_t inputs = in.Size();
  const float* x = in.Data();
  for (size_t n = 0; n < biases.size(); ++n) {
    // Eight running sums in a fixed order, added pairwise at the end.
    const float* w = weights.data() + n * inputs;
    // With 19 inputs, two rounds of eight fill the sums and the last three products go into s[0].
    // The fixed order of additions makes the rounding repeatable.
    float s[8] = {};
    size_t i = 0;
    for (; i + 8 <= inputs; i += 8)
      for (int l = 0; l < 8; ++l) s[l] += w[i + l] * x[i + l];
    for (; i < inputs; ++i) s[0] += w[i] * x[i];
    const float sum = ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
    const float v = sum + biases[n];
    // The test is false for NaN, which therefore reaches the output instead of turning into zero.
    out[n] = v < 0.0f ? 0.0f : v;
  }
}

}  // namespace

TNNetVolume::TNNetVolume(int32_t sizeX, int32_t sizeY, int32_t depth, float initial) {
  ReSize(sizeX, sizeY, depth, initial);
}

// Earlier contents are lost even when the sizes stay the same, since assign overwrites every
// value. A negative size counts as zero and leaves the volume empty.
void TNNetVolume::ReSize(int32_t sizeX, int32_t sizeY, int32_t depth, float initial) {
  sizeX_ = std::max(sizeX, 0);
  sizeY_ = std::max(sizeY, 0);
  depth_ = std::max(depth, 0);
  data_.assign(size_t(sizeX_) * size_t(sizeY_) * size_t(depth_), initial);
}

void TNNetVolume::Fill(float value) { std::fill(data_.begin(), data_.end(), value); }

std::string TNNetLayer::StructureLine() const {
  const std::string a = std::to_string(params_[0]);
  switch (kind_) {
    case TNNetLayerKind::Input:
      return "TNNetInput " + a + " " + std::to_string(params_[1]) + " " + std::to_string(params_[2]);
    case TNNetLayerKind::ConvolutionReLU:
      return "TNNetConvolutionReLU " + a + " " + std::to_string(params_[1]);
    case TNNetLayerKind::MaxPool: return "TNNetMaxPoolPortable " + a;
    case TNNetLayerKind::FullConnectReLU: return "TNNetFullConnectReLU " + a;
  }
  return {};
}

THistoricalNets::THistoricalNets() = default;
THistoricalNets::~THistoricalNets() = default;

void THistoricalNets::Report(const std::string& text) const {
  if (proc_) proc_(user_, text);
}

void THistoricalNets::SetMessageProc(TNNetMessageProc proc, void* user) {
  proc_ = proc;
  user_ = user;
}

void THistoricalNets::SetThreadCount(int32_t count) { threads_ = std::max(count, 0); }

size_t THistoricalNets::WeightCount() const {
  size_t n = 0;
  for (const auto& l : layers_) n += l->biases_.size() + l->weights_.size();
  return n;
}

// Works in two passes: the first derives each layer's output sizes from the layer before it,
// starting at the network's present last layer, and the second stores them and takes ownership.
// The pointers must not be null.
bool THistoricalNets::AddLayers(std::vector<std::unique_ptr<TNNetLayer>> layers) {
  try {
    // Sizes are worked out on the side first, so a refused list leaves the network as it was.
    struct TSizes { int32_t X, Y, D; int64_t Weights; };
    std::vector<TSizes> sizes;
    TSizes prev{0, 0, 0, 0};
    if (!layers_.empty()) {
      const TNNetLayer& last = *layers_.back();
      prev = {last.outX_, last.outY_, last.outDepth_, 0};
    }
    for (size_t i = 0; i < layers.size(); ++i) {
      const TNNetLayer& l = *layers[i];
      const bool first = layers_.empty() && i == 0;
      TSizes s{0, 0, 0, 0};
      const int32_t a = l.params_[0], b = l.params_[1];
      // The two sides must agree: an input layer anywhere but at the very start is refused, and so
      // is any other kind at the start.
      bool ok = (l.kind_ == TNNetLayerKind::Input) == first;
      if (ok) switch (l.kind_) {
        case TNNetLayerKind::Input:
          s = {a, b, l.params_[2], 0};
          break;
        case TNNetLayerKind::ConvolutionReLU:
          ok = a > 0 && b > 0 && b <= prev.X && b <= prev.Y;
          if (ok) {
            // A 5-wide kernel on a 50-wide input has 46 positions. The checks above keep this at 1
            // or more.
            s = {prev.X - b + 1, prev.Y - b + 1, a, 0};
            const int64_t window = int64_t(b) * b * prev.D;
            // Dividing the limit avoids multiplying first. For 16 features of size 5 on depth 3
            // the window is 75 and the layer gets 1200 weights.
            ok = window <= kMaxVolumeValues / a;
            s.Weights = ok ? window * a : 0;
          }
          break;
        case TNNetLayerKind::MaxPool:
          ok = a > 0 && a <= prev.X && a <= prev.Y;
          if (ok) s = {prev.X / a, prev.Y / a, prev.D, 0};
          break;
        case TNNetLayerKind::FullConnectReLU: {
          // This product cannot overflow, because the previous layer already passed the volume
          // limit below.
          const int64_t inputs = int64_t(prev.X) * prev.Y * prev.D;
          ok = a > 0 && inputs > 0 && inputs <= kMaxVolumeValues / a;
          if (ok) s = {1, 1, a, inputs * a};
          break;
        }
      }
      // The order matters: s.D must be known to be positive before it divides the limit.
      ok = ok && s.X > 0 && s.Y > 0 && s.D > 0 &&
           int64_t(s.X) * s.Y <= kMaxVolumeValues / s.D;
      if (!ok) {
        Report("Error in THistoricalNets.AddLayers, layer " + std::to_string(layers_.size() + i) +
               " (" + l.StructureLine() + ") does not fit its input");
        return false;
      }
      sizes.push_back(s);
      prev = s;
    }
    // The three vectors grow in step, so one index names a layer, its output and its packed
    // weights. Packing comes last because it needs the new slot and the sizes of the layer before.
    for (size_t i = 0; i < layers.size(); ++i) {
      TNNetLayer& l = *layers[i];
      l.outX_ = sizes[i].X;
      l.outY_ = sizes[i].Y;
      l.outDepth_ = sizes[i].D;
      const bool weighted = l.kind_ == TNNetLayerKind::ConvolutionReLU ||
                            l.kind_ == TNNetLayerKind::FullConnectReLU;
      l.biases_.assign(weighted ? size_t(l.params_[0]) : 0, 0.0f);
      l.weights_.assign(size_t(sizes[i].Weights), 0.0f);
      layers_.push_back(std::move(layers[i]));
      outputs_.emplace_back();
      packed_.emplace_back();
      PackConvolution(layers_.size() - 1);
    }
    return true;
  } catch (const std::exception& e) {
    Report(std::string("Exception in THistoricalNets.AddLayers: ") + e.what());
    return false;
  }
}

// Convolutions read only the packed copy, so this must run again whenever a convolution's weights
// change; fully connected layers read weights_ directly. The index layer - 1 is valid because
// AddLayers never accepts a convolution as the first layer.
void THistoricalNets::PackConvolution(size_t layer) {
  const TNNetLayer& l = *layers_[layer];
  if (l.kind_ != TNNetLayerKind::ConvolutionReLU) return;
  const TNNetLayer& in = *layers_[layer - 1];
  nndetail::PackConvolutionWeights(l.weights_.data(), l.params_[0], l.params_[1], in.outDepth_,
                                   packed_[layer]);
}

bool THistoricalNets::Compute(const TNNetVolume& input) {
  try {
    if (layers_.empty()) {
      Report("Error in THistoricalNets.Compute, the network has no layers");
      return false;
    }
    const TNNetLayer& first = *layers_[0];
    if (input.SizeX() != first.outX_ || input.SizeY() != first.outY_ ||
        input.Depth() != first.outDepth_) {
      Report("Error in THistoricalNets.Compute, input " + std::to_string(input.SizeX()) + "x" +
             std::to_string(input.SizeY()) + "x" + std::to_string(input.Depth()) +
             " does not match " + first.StructureLine());
      return false;
    }
    int32_t threads = threads_;
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into one
    // thread.
    if (threads == 0) threads = int32_t(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    threads = std::min(threads, kMaxThreads);
    // Storing the input as output 0 lets every later layer read its input from outputs_[i - 1].
    outputs_[0] = input;
    for (size_t i = 1; i < layers_.size(); ++i) {
      const TNNetLayer& l = *layers_[i];
      const TNNetVolume& in = outputs_[i - 1];
      TNNetVolume& out = outputs_[i];
      // Buffers of the right shape are reused without clearing, since each layer kind below writes
      // all of its output.
      if (out.SizeX() != l.outX_ || out.SizeY() != l.outY_ || out.Depth() != l.outDepth_)
        out.ReSize(l.outX_, l.outY_, l.outDepth_);
      switch (l.kind_) {
        case TNNetLayerKind::ConvolutionReLU: {
          // Biases padded to whole blocks, so a tile may read 16 · NB of them.
          std::vector<float> bias(packed_[i].size() / (size_t(l.params_[1]) * l.params_[1] *
                                                       in.Depth()), 0.0f);
          // The length is the packed size divided by one filter's size: 40 features of size 5 on
          // depth 3 pack into 3600 values, and 3600 / 75 = 48 biases, the last 8 of them zero.
          std::copy(l.biases_.begin(), l.biases_.end(), bias.begin());
          TConvArgs a;
          a.Input = in.Data();
          a.Packed = packed_[i].data();
          a.PaddedBias = bias.data();
          a.Output = out.Data();
          a.SizeY = in.SizeY();
          a.Depth = in.Depth();
          a.K = l.params_[1];
          a.Features = l.params_[0];
          a.OutX = l.outX_;
          a.OutY = l.outY_;
          // Strides count floats, not bytes. This one leads from an input column to the next;
          // BlockStride leads from one block of packed weights to the next, 5 · 5 · 3 · 16 = 1200
          // for size 5 and depth 3.
          a.ColumnStride = ptrdiff_t(in.SizeY()) * in.Depth();
          a.BlockStride = ptrdiff_t(a.K) * a.K * a.Depth * nndetail::kFeatureBlock;
          RunConvolution(a, threads);
          break;
        }
        case TNNetLayerKind::MaxPool: RunMaxPool(in, l.params_[0], out); break;
        case TNNetLayerKind::FullConnectReLU: RunFullConnect(in, l.weights_, l.biases_, out); break;
        case TNNetLayerKind::Input: break;
      }
    }
    return true;
  } catch (const std::exception& e) {
    Report(std::string("Exception in THistoricalNets.Compute: ") + e.what());
    return false;
  }
}

// After AddLayers but before the first Compute this yields an empty volume, as the slots start out
// empty.
void THistoricalNets::GetOutput(TNNetVolume& output) const {
  if (outputs_.empty()) output.ReSize(0, 0, 0);
  else output = outputs_.back();
}

// The index is not checked and must be below LayerCount(). The reference is into outputs_, so
// AddLayers may invalidate it and the next Compute overwrites its values.
const TNNetVolume& THistoricalNets::Output(int32_t layer) const {
  return outputs_[size_t(layer)];
}

}  // namespace chromlet
