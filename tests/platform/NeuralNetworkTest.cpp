// The network's forward pass on a tiny network worked by hand, the layer sizes, the fast
// convolution kernels against the plain loops, thread-count independence, and the weight
// file: round trip and every malformed form the loader must refuse.
#include "platform/NeuralNetwork.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/NeuralNetwork_internal.h"

namespace chromlet {
namespace {

using Layers = std::vector<std::unique_ptr<TNNetLayer>>;

// Builds small networks from layer lists, loads weights as text and checks the results against
// hand-worked values, plain loops or a second network. Control runs in a fixed order: AddLayers
// fixes the sizes, LoadWeightsFromText fills the biases and weights, and Compute then leaves each
// layer's volume readable through Output. Refusals are observed from two sides, the false return
// value and the message collected by a TReports instance that was registered beforehand. The
// convolution kernels are also called directly, without a network, with their arguments assembled
// by hand.
struct TReports {
  std::vector<std::string> Texts;
  // The user pointer carries the TReports instance given to SetMessageProc, so a plain function
  // pointer is enough. The instance has to stay alive for as long as the network may report to it.
  static void Add(void* user, const std::string& text) {
    static_cast<TReports*>(user)->Texts.push_back(text);
  }
};

// 6 × 6 × 1 input, one 3 × 3 convolution, a 2 × 2 pool, two fully connected outputs.
Layers TinyLayers() {
  // The volumes shrink from 6 × 6 × 1 to 4 × 4 × 1 in the convolution and 2 × 2 × 1 in the pool,
  // so each of the two last neurons has 4 inputs.
  Layers l;
  l.push_back(std::make_unique<TNNetInput>(6, 6, 1));
  l.push_back(std::make_unique<TNNetConvolutionReLU>(1, 3));
  l.push_back(std::make_unique<TNNetMaxPoolPortable>(2));
  l.push_back(std::make_unique<TNNetFullConnectReLU>(2));
  return l;
}

// Convolution: bias 30, then the window kx, ky: w(0, 0) = −2 (index 0), w(2, 1) = 1 (index
// 2·3 + 1 = 7). Fully connected: biases 0.5 and 1, then neuron 0's weights 1 10 100 1000 and
// neuron 1's −1 0 0 0.
constexpr const char* kTinyWeights =
    "TNNetInput 6 6 1\n"
    "TNNetConvolutionReLU 1 3\n"
    "TNNetMaxPoolPortable 2\n"
    "TNNetFullConnectReLU 2\n"
    ">\n"
    "30 -2 0 0 0 0 0 0 1 0\n"
    "0.5 1 1 10 100 1000 -1 0 0 0\n";

TEST(NeuralNetworkTest, TinyNetworkGivesTheValuesWorkedByHand) {
  THistoricalNets net;
  ASSERT_TRUE(net.AddLayers(TinyLayers()));
  // The convolution has 3 · 3 · 1 weights and one bias, the fully connected layer 2 · 4 weights
  // and two biases.
  EXPECT_EQ(net.WeightCount(), 10u + 10u);
  ASSERT_TRUE(net.LoadWeightsFromText(kTinyWeights));

  // Input I(x, y) = x + 10·y, stored x outermost, then y.
  TNNetVolume input(6, 6, 1);
  // With depth 1 the index is x · SizeY + y. The factor 10 gives each position its own value, so
  // swapped axes cannot go unnoticed.
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 6; ++y) input[size_t(x * 6 + y)] = float(x + 10 * y);
  ASSERT_TRUE(net.Compute(input));

  // conv(x, y) = I(x+2, y+1) − 2·I(x, y) + 30 = 42 − x − 10·y on 4 × 4:
  //   y=0: 42 41 40 39 | y=1: 32 31 30 29 | y=2: 22 21 20 19 | y=3: 12 11 10 9
  const TNNetVolume& conv = net.Output(1);
  // The window is only placed where it fits completely: 6 − 3 + 1 = 4 positions on each axis.
  ASSERT_EQ(conv.SizeX(), 4);
  ASSERT_EQ(conv.SizeY(), 4);
  // By hand: I(2, 1) − 2 · I(0, 0) + 30 = 12 − 0 + 30 = 42. For (2, 1) below it is 24 − 2 · 12 +
  // 30 = 30.
  EXPECT_EQ(conv.Get(0, 0, 0), 42.0f);
  EXPECT_EQ(conv.Get(3, 0, 0), 39.0f);
  EXPECT_EQ(conv.Get(0, 3, 0), 12.0f);
  EXPECT_EQ(conv.Get(2, 1, 0), 30.0f);
  // Pool: (0,0) 42, (1,0) 40, (0,1) 22, (1,1) 20; in volume order (x, y): 42 22 40 20.
  const TNNetVolume& pool = net.Output(2);
  ASSERT_EQ(pool.Size(), 4u);
  // Raw indices are used here instead of Get, because they pin the memory order that the fully
  // connected weights rely on. With y outermost, 40 would come before 22.
  EXPECT_EQ(pool[0], 42.0f);
  EXPECT_EQ(pool[1], 22.0f);
  EXPECT_EQ(pool[2], 40.0f);
  EXPECT_EQ(pool[3], 20.0f);
  // Neuron 0: 0.5 + 42 + 220 + 4000 + 20000 = 24262.5. Neuron 1: 1 − 42 < 0, so 0.
  TNNetVolume out;
  net.GetOutput(out);
  ASSERT_EQ(out.Size(), 2u);
  // Exact comparison is allowed: all terms and sums are whole numbers or halves small enough for a
  // float to hold without rounding.
  EXPECT_EQ(out[0], 24262.5f);
  EXPECT_EQ(out[1], 0.0f);
}

TEST(NeuralNetworkTest, OddSizesAreFlooredAndLayersMustFit) {
  THistoricalNets net;
  Layers l;
  // The sizes run 75 × 9 × 2, then 37 × 4 × 2 after the pool, then 34 × 1 × 3 after the 4 × 4
  // kernel. The odd last column and row do not reach the pool's output.
  l.push_back(std::make_unique<TNNetInput>(75, 9, 2));
  l.push_back(std::make_unique<TNNetMaxPoolPortable>(2));
  l.push_back(std::make_unique<TNNetConvolutionReLU>(3, 4));
  ASSERT_TRUE(net.AddLayers(std::move(l)));
  EXPECT_EQ(net.Layer(1).OutX(), 37);
  EXPECT_EQ(net.Layer(1).OutY(), 4);
  EXPECT_EQ(net.Layer(2).OutX(), 34);
  EXPECT_EQ(net.Layer(2).OutY(), 1);
  // Each of the 3 features has a 4 × 4 window over both input channels, 96 weights in all. Biases
  // are held separately and are not counted here.
  EXPECT_EQ(net.Layer(2).Weights().size(), size_t(3 * 4 * 4 * 2));

  // A 5 × 5 kernel on the 34 × 1 volume does not fit: refused, network unchanged.
  TReports reports;
  net.SetMessageProc(&TReports::Add, &reports);
  Layers more;
  // Along y there would be 1 − 5 + 1 = −3 positions.
  more.push_back(std::make_unique<TNNetConvolutionReLU>(3, 5));
  EXPECT_FALSE(net.AddLayers(std::move(more)));
  EXPECT_EQ(net.LayerCount(), 3);
  ASSERT_EQ(reports.Texts.size(), 1u);
  // Layers are numbered from 0 in messages, so the fourth layer is reported as layer 3.
  EXPECT_EQ(reports.Texts[0],
            "Error in THistoricalNets.AddLayers, layer 3 (TNNetConvolutionReLU 3 5) does not fit its input");

  // A second input layer, or a network that starts without one, is refused too.
  Layers second;
  second.push_back(std::make_unique<TNNetInput>(4, 4, 1));
  EXPECT_FALSE(net.AddLayers(std::move(second)));
  THistoricalNets headless;
  Layers noInput;
  noInput.push_back(std::make_unique<TNNetFullConnectReLU>(2));
  EXPECT_FALSE(headless.AddLayers(std::move(noInput)));
}

TEST(NeuralNetworkTest, WrongInputSizeIsReportedAndRefused) {
  THistoricalNets net;
  TReports reports;
  net.SetMessageProc(&TReports::Add, &reports);
  ASSERT_TRUE(net.AddLayers(TinyLayers()));
  // Only the y size is wrong, 30 values instead of 36, so a check of x and depth alone would let
  // it pass.
  EXPECT_FALSE(net.Compute(TNNetVolume(6, 5, 1)));
  ASSERT_EQ(reports.Texts.size(), 1u);
  EXPECT_EQ(reports.Texts[0],
            "Error in THistoricalNets.Compute, input 6x5x1 does not match TNNetInput 6 6 1");
}

// The generator is passed by reference and moves on with each value, so the order of calls decides
// which numbers a caller gets. A fixed seed repeats the same data as long as that order stays.
std::vector<float> RandomValues(size_t n, std::mt19937& rng, float low, float high) {
  std::uniform_real_distribution<float> d(low, high);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

// Every kernel level the processor has, on shapes that leave tails of positions and features.
TEST(NeuralNetworkTest, ConvolutionKernelsMatchThePlainLoops) {
  struct TShape { int32_t x, y, depth, features, k; };
  // The feature counts cover a single feature, full blocks of 16, and 40, which fills two blocks
  // and half of a third. The output heights vary from 2 to 29 positions, so a kernel that handles
  // several positions at once also meets remainders.
  const TShape shapes[] = {{9, 7, 3, 16, 5}, {14, 31, 5, 40, 3}, {6, 6, 1, 1, 3}, {8, 13, 32, 48, 5},
                           {4, 4, 256, 256, 3}};
  std::mt19937 rng(7);
  // The kernel level is shared state outside this test, so the value found here is put back at the
  // end.
  const int saved = nndetail::ConvKernelLevel();
  for (const TShape& s : shapes) {
    const auto input = RandomValues(size_t(s.x) * s.y * s.depth, rng, 0, 2);
    const auto weights = RandomValues(size_t(s.features) * s.k * s.k * s.depth, rng, -1, 1);
    const auto biases = RandomValues(size_t(s.features), rng, -0.5f, 0.5f);
    // Number of window positions per axis, for example 14 − 3 + 1 = 12 by 31 − 3 + 1 = 29 for the
    // second shape.
    const int32_t ox = s.x - s.k + 1, oy = s.y - s.k + 1;
    std::vector<float> expected(size_t(ox) * oy * s.features);
    nndetail::ConvolutionReLUReference(input.data(), s.x, s.y, s.depth, weights.data(),
                                       biases.data(), s.features, s.k, expected.data());
    std::vector<float> packed;
    nndetail::PackConvolutionWeights(weights.data(), s.features, s.k, s.depth, packed);
    // The bias array needs one entry for each packed feature, padding included, and that count
    // follows from the packed size divided by the weights per feature. With 40 features in blocks
    // of 16 it is 48, and the last 8 biases stay 0.
    std::vector<float> bias(packed.size() / (size_t(s.k) * s.k * s.depth), 0.0f);
    std::copy(biases.begin(), biases.end(), bias.begin());
    for (int level = 1; level <= 3; ++level) {
      // A level the processor lacks does not stick, which reading it back reveals. Skipping it
      // matters because the column functions are called directly below and would run instructions
      // the processor does not have.
      if (nndetail::SetConvKernelLevel(level), nndetail::ConvKernelLevel() != level) continue;
      SCOPED_TRACE("shape " + std::to_string(s.x) + "x" + std::to_string(s.y) + "x" +
                   std::to_string(s.depth) + " features " + std::to_string(s.features) +
                   " level " + std::to_string(level));
      // ReLU results are at least 0, so an output the kernel forgot to write stays at −1 and fails
      // the comparison. Even the largest tolerance, about 0.023 for a window of 2304 products, is
      // far below that distance.
      std::vector<float> got(expected.size(), -1.0f);
      nndetail::TConvArgs a;
      a.Input = input.data();
      a.Packed = packed.data();
      a.PaddedBias = bias.data();
      a.Output = got.data();
      a.SizeY = s.y;
      a.Depth = s.depth;
      a.K = s.k;
      a.Features = s.features;
      a.OutX = ox;
      a.OutY = oy;
      // Strides count floats, not bytes. Moving one step in x skips a whole column of y positions
      // with all their channels, 31 · 5 = 155 for the second shape.
      a.ColumnStride = ptrdiff_t(s.y) * s.depth;
      // One block holds the windows of 16 features, so the second shape gives 3 · 3 · 5 · 16 = 720
      // floats from one block to the next.
      a.BlockStride = ptrdiff_t(s.k) * s.k * s.depth * 16;
      // Rounded up so that a partly filled block is computed too: 40 features need 3 blocks and 1
      // feature needs 1.
      const int32_t blocks = (s.features + 15) / 16;
      // A call computes a single output column x for the block range 0 to blocks, so the loop has
      // to visit all columns before the result is complete.
      for (int32_t x = 0; x < ox; ++x) {
        switch (level) {
          case 3: nndetail::ConvColumnAVX512(a, x, 0, blocks); break;
          case 2: nndetail::ConvColumnAVX2(a, x, 0, blocks); break;
          default: nndetail::ConvColumnBaseline(a, x, 0, blocks);
        }
      }
      // Vector code may add the products in another order than the plain loops and so round
      // differently. The tolerance therefore grows with the number of products: 5 · 5 · 3 = 75
      // allows 0.00075.
      const double window = double(s.k) * s.k * s.depth;
      for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], expected[i], 1e-5 * window) << "output " << i;
    }
  }
  nndetail::SetConvKernelLevel(saved);
}

// Sizes: 36 × 33 × 16, 34 × 31 × 48, 17 × 15 × 48, 13 × 11 × 32, then 10 outputs. The pool meets
// an odd height of 31 and drops its last row.
Layers MediumLayers() {
  Layers l;
  l.push_back(std::make_unique<TNNetInput>(40, 37, 3));
  l.push_back(std::make_unique<TNNetConvolutionReLU>(16, 5));
  l.push_back(std::make_unique<TNNetConvolutionReLU>(48, 3));
  l.push_back(std::make_unique<TNNetMaxPoolPortable>(2));
  l.push_back(std::make_unique<TNNetConvolutionReLU>(32, 5));
  l.push_back(std::make_unique<TNNetFullConnectReLU>(10));
  return l;
}

// Text of a network's structure with random numbers in the file's order.
std::string RandomWeightText(const THistoricalNets& net, std::mt19937& rng) {
  // The structure lines come from the network itself, so the text fits exactly the network it was
  // made for. The layers must have been added before.
  std::string text;
  for (int32_t i = 0; i < net.LayerCount(); ++i) text += net.Layer(i).StructureLine() + "\n";
  text += ">\n";
  std::uniform_real_distribution<float> d(-0.2f, 0.25f);
  char buffer[32];
  for (size_t i = 0; i < net.WeightCount(); ++i) {
    // to_chars writes the shortest text that reads back as the same float and ignores the locale,
    // so no decimal comma can appear. It adds no terminating zero, hence the append up to r.ptr.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, d(rng));
    text.append(buffer, r.ptr);
    text += (i % 17 == 16) ? '\n' : ' ';
  }
  return text;
}

TEST(NeuralNetworkTest, OutputsDoNotDependOnTheThreadCount) {
  std::mt19937 rng(11);
  THistoricalNets net;
  ASSERT_TRUE(net.AddLayers(MediumLayers()));
  ASSERT_TRUE(net.LoadWeightsFromText(RandomWeightText(net, rng)));
  TNNetVolume input(40, 37, 3);
  for (size_t i = 0; i < input.Size(); ++i) input[i] = float(rng() % 256);
  std::vector<std::vector<float>> results;
  for (const int32_t threads : {1, 3, 8}) {
    net.SetThreadCount(threads);
    ASSERT_TRUE(net.Compute(input));
    // The outputs of all layers after the input are joined, so a difference in an early layer
    // shows even if a later ReLU or pool would hide it.
    std::vector<float> all;
    for (int32_t l = 1; l < net.LayerCount(); ++l)
      all.insert(all.end(), net.Output(l).Data(), net.Output(l).Data() + net.Output(l).Size());
    results.push_back(all);
  }
  // Comparing zero bytes would succeed, so make sure there is something to compare.
  ASSERT_GT(results[0].size(), 0u);
  // Bytes are compared, which is stricter than comparing floats: 0 and −0 would count as
  // different. The 4 is the size of a float.
  EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * 4), 0);
  EXPECT_EQ(std::memcmp(results[0].data(), results[2].data(), results[0].size() * 4), 0);
}

TEST(NeuralNetworkTest, WeightsSurviveTheTextRoundTripExactly) {
  std::mt19937 rng(5);
  THistoricalNets a, b;
  ASSERT_TRUE(a.AddLayers(MediumLayers()));
  ASSERT_TRUE(b.AddLayers(MediumLayers()));
  // Only a receives the random weights. Whatever b holds later can come from nowhere but the file.
  ASSERT_TRUE(a.LoadWeightsFromText(RandomWeightText(a, rng)));
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("chromlet_nn_" + std::to_string(rng()) + ".txt");
  ASSERT_TRUE(a.SaveWeightsToFile(file.string()));
  ASSERT_TRUE(b.LoadWeightsFromFile(file.string()));
  std::filesystem::remove(file);
  for (int32_t i = 0; i < a.LayerCount(); ++i) {
    // Equality without tolerance requires the saved text to carry enough digits to restore each
    // float to the last bit.
    EXPECT_EQ(a.Layer(i).Biases(), b.Layer(i).Biases()) << "layer " << i;
    EXPECT_EQ(a.Layer(i).Weights(), b.Layer(i).Weights()) << "layer " << i;
  }
  EXPECT_EQ(a.SaveWeightsToText(), b.SaveWeightsToText());
}

TEST(NeuralNetworkTest, MalformedWeightFilesAreRefusedAndChangeNothing) {
  const std::string tiny = kTinyWeights;
  // Everything up to and including the separator line. The cases below recombine head and numbers,
  // so each differs from a valid file in one place.
  const std::string head = tiny.substr(0, tiny.find(">\n") + 2);
  const std::string numbers = tiny.substr(head.size());
  const std::string where = "Error in THistoricalNets.LoadWeights, ";
  struct TCase { const char* name; std::string text; std::string message; };
  // Numbers are counted from 0 across both lines: the truncated text holds 15, so number 15 is the
  // first one missing. Cutting three characters removes the final 0 and leaves 19. Without the
  // separator the first line of numbers is taken for a fifth layer. 1e39 is well formed but
  // exceeds the largest float, about 3.4e38.
  const TCase cases[] = {
      {"truncated", head + "30 -2 0 0 0 0 0 0 1 0\n0.5 1 1 10 100",
       where + "the file ends before number 15"},
      {"cut inside the last number", (head + numbers).substr(0, (head + numbers).size() - 3),
       where + "the file ends before number 19"},
      {"one layer missing",
       "TNNetInput 6 6 1\nTNNetConvolutionReLU 1 3\nTNNetMaxPoolPortable 2\n>\n" + numbers,
       where + "3 layers instead of 4"},
      {"one layer too many", head.substr(0, head.size() - 2) + "TNNetFullConnectReLU 2\n>\n" + numbers,
       where + "more than 4 layers"},
      {"other layer",
       "TNNetInput 6 6 1\nTNNetConvolutionReLU 2 3\nTNNetMaxPoolPortable 2\nTNNetFullConnectReLU 2\n>\n" +
           numbers,
       where + "layer 1 is \"TNNetConvolutionReLU 2 3\" instead of \"TNNetConvolutionReLU 1 3\""},
      {"no separator", head.substr(0, head.size() - 2) + numbers,
       where + "more than 4 layers"},
      {"empty", "", where + "no \">\" line after the structure"},
      {"not a number", head + "30 -2 0 0 x 0 0 0 1 0\n0.5 1 1 10 100 1000 -1 0 0 0\n",
       where + "number 4 is not a finite number"},
      {"glued text", head + "30 -2 0 0 0.5x 0 0 0 1 0\n0.5 1 1 10 100 1000 -1 0 0 0\n",
       where + "number 4 is not a finite number"},
      {"infinity", head + "30 -2 0 0 inf 0 0 0 1 0\n0.5 1 1 10 100 1000 -1 0 0 0\n",
       where + "number 4 is not a finite number"},
      {"nan", head + "30 -2 0 0 nan 0 0 0 1 0\n0.5 1 1 10 100 1000 -1 0 0 0\n",
       where + "number 4 is not a finite number"},
      {"beyond single range", head + "30 -2 0 0 1e39 0 0 0 1 0\n0.5 1 1 10 100 1000 -1 0 0 0\n",
       where + "number 4 is not a finite number"},
      {"decimal comma", head + "30 -2 0 0 0,5 0 0 0 1 0\n0.5 1 1 10 100 1000 -1 0 0 0\n",
       where + "number 4 is not a finite number"},
      {"extra number", head + numbers + "7\n", where + "data after the last of 20 numbers"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    THistoricalNets net;
    TReports reports;
    net.SetMessageProc(&TReports::Add, &reports);
    ASSERT_TRUE(net.AddLayers(TinyLayers()));
    // Valid weights go in first, so a refused load has something to damage. A loader that stored
    // numbers as it read them would fail the comparison with the text saved here.
    ASSERT_TRUE(net.LoadWeightsFromText(head + numbers));
    const std::string before = net.SaveWeightsToText();
    EXPECT_FALSE(net.LoadWeightsFromText(c.text));
    EXPECT_EQ(net.SaveWeightsToText(), before);
    // One report per refused load, and none from the two successful steps before it.
    ASSERT_EQ(reports.Texts.size(), 1u);
    EXPECT_EQ(reports.Texts[0], c.message);
  }
  // White space of any kind and CR LF line ends are fine.
  THistoricalNets net;
  ASSERT_TRUE(net.AddLayers(TinyLayers()));
  EXPECT_TRUE(net.LoadWeightsFromText(
      "TNNetInput  6 6 1\r\nTNNetConvolutionReLU 1\t3\r\nTNNetMaxPoolPortable 2\r\n"
      "TNNetFullConnectReLU 2\r\n>\r\n30\t-2 0 0 0 0 0 0 1 0\r\n\r\n 0.5 1 1 10 100 1000 -1 0 0 0 \r\n"));
}

TEST(NeuralNetworkTest, MissingAndOversizedFilesAreRefused) {
  THistoricalNets net;
  TReports reports;
  net.SetMessageProc(&TReports::Add, &reports);
  ASSERT_TRUE(net.AddLayers(TinyLayers()));
  EXPECT_FALSE(net.LoadWeightsFromFile("/nonexistent/weights.txt"));
  // 20 numbers allow 20 × 64 bytes plus 64 KB of structure; a bigger file is not even read.
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("chromlet_nn_big_" + std::to_string(::getpid()) + ".txt");
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The limit is 20 · 64 + 65536 = 66816 bytes, so 70000 blanks exceed it whatever they contain.
    const std::string blank(70000, ' ');
    std::fwrite(blank.data(), 1, blank.size(), f);
    std::fclose(f);
  }
  EXPECT_FALSE(net.LoadWeightsFromFile(file.string()));
  // A folder is not readable as a weight file either. Its message is only counted below, not
  // compared.
  EXPECT_FALSE(net.LoadWeightsFromFile(std::filesystem::temp_directory_path().string()));
  std::filesystem::remove(file);
  ASSERT_EQ(reports.Texts.size(), 3u);
  EXPECT_EQ(reports.Texts[0], "Error in THistoricalNets.LoadWeights, cannot read /nonexistent/weights.txt");
  EXPECT_EQ(reports.Texts[1], "Error in THistoricalNets.LoadWeights, file too large: " + file.string());
}

}  // namespace
}  // namespace chromlet
