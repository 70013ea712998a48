// The corner detector's evaluation tool for training/corners/train_corners.py: our forward pass
// and VerifyChartCorners on image files or on the tests' own synthetic scenes, one JSON line
// per scene.
//
//   corner_eval [--weights FILE] [--outputs] < list      lines: "image [x0 y0 … x3 y3]"
//   corner_eval [--weights FILE] --scenes N --seed S [--no-chart] [--width W --height H]
//
// With truth corners on a line and no weights, the truth itself is verified (the calibration of
// the verification limits). Scenes are RenderScene's, cycling through the three backgrounds.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "core/Images.h"
#include "core/Images_FreeImage.h"
#include "core/UnicodeText.h"
#include "matching/NNPatchgrid.h"
#include "../../patchgrid/SyntheticChart.h"

namespace {

using namespace chromlet;

// Assembles one JSON object by hand. The truth and outputs keys appear only when there is
// something to put in them, so a reader must treat both as optional.
std::string Json(const char* image, const TPatchgridCNN* net, bool outputs, const std::array<int32_t, 8>& corners,
                 const TChartCornerCheck& check, const std::array<double, 8>* truth) {
  std::ostringstream o;
  o.precision(9);
  o << "{\"image\":\"" << image << "\",\"corners\":[";
  for (size_t i = 0; i < 8; ++i) o << (i ? "," : "") << corners[i];
  o << "]";
  if (truth) {
    o << ",\"truth\":[";
    // Nine significant digits are enough for a float to survive the trip through text.
    for (size_t i = 0; i < 8; ++i) o << (i ? "," : "") << (*truth)[i];
    o << "]";
  }
  if (net && outputs) {
    // The outputs are only read here. They belong to the latest forward pass, so this has to run
    // after DetectCorners on the same image and before the next one.
    TPatchgridCNN& n = const_cast<TPatchgridCNN&>(*net);
    const TNNetVolume& out = n.Network().Output(n.Network().LayerCount() - 1);
    o << ",\"outputs\":[";
    for (size_t i = 0; i < out.Size(); ++i) o << (i ? "," : "") << out[i];
    o << "]";
  }
  // JSON has no infinity or NaN, so a residual that is not finite is written as 1e9, which also
  // sorts as very bad.
  o << ",\"accepted\":" << (check.Accepted ? "true" : "false") << ",\"in_frame\":" << (check.InFrame ? 1 : 0)
    << ",\"convex\":" << (check.Convex ? 1 : 0) << ",\"grey_ordered\":" << (check.GreyOrdered ? 1 : 0)
    << ",\"residual\":" << (std::isfinite(check.Residual) ? check.Residual : 1e9)
    << ",\"grey_contrast\":" << check.GreyContrast << "}";
  return o.str();
}

// Rounds to the nearest pixel where a plain cast would cut off: 10.7 becomes 11. In the default
// rounding mode a half goes to the even neighbour, so 10.5 becomes 10.
std::array<int32_t, 8> Rounded(const std::array<double, 8>& v) {
  std::array<int32_t, 8> r{};
  for (size_t i = 0; i < 8; ++i) r[i] = int32_t(std::nearbyint(v[i]));
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::string weights;
  bool outputs = false, withChart = true;
  int scenes = 0, width = 1280, height = 960;
  uint32_t seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the value after an option by advancing the loop's own i, so the loop does not see that
    // value as another option. An option at the end of the line exits with status 2.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << a << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--weights") weights = next();
    else if (a == "--outputs") outputs = true;
    else if (a == "--scenes") scenes = std::atoi(next().c_str());
    else if (a == "--seed") seed = uint32_t(std::strtoul(next().c_str(), nullptr, 10));
    else if (a == "--no-chart") withChart = false;
    else if (a == "--width") width = std::atoi(next().c_str());
    else if (a == "--height") height = std::atoi(next().c_str());
    else {
      std::cerr << "unknown argument " << a << "\n";
      return 2;
    }
  }
  std::unique_ptr<TPatchgridCNN> net;
  if (!weights.empty()) {
    net = std::make_unique<TPatchgridCNN>();
    if (!net->LoadWeights(UTF8ToWide(weights))) {
      std::cerr << "cannot load " << weights << "\n";
      return 1;
    }
  }
  // Picks the corners to verify: the net's if weights were loaded, otherwise the rounded truth,
  // otherwise eight zeros. With a net, the truth is only reported beside the result and does not
  // influence the check.
  auto run = [&](const TImage32& image, const char* name, const std::array<double, 8>* truth) {
    std::array<int32_t, 8> corners{};
    if (net) {
      if (!net->DetectCorners(image)) corners.fill(0);
      else corners = net->Corners;
    } else if (truth) {
      corners = Rounded(*truth);
    }
    TChartCornerCheck check;
    VerifyChartCorners(image, corners, &check);
    // endl flushes, so a program reading through a pipe gets each result as soon as it is ready.
    std::cout << Json(name, net.get(), outputs, corners, check, truth) << std::endl;
  };
  // Scene mode returns before standard input is read, so a list given along with --scenes is
  // ignored.
  if (scenes > 0) {
    using namespace chromlet::testing;
    for (int n = 0; n < scenes; ++n) {
      TSceneOptions o;
      o.Width = width;
      o.Height = height;
      o.WithChart = withChart;
      o.Background = TBackground(n % 3);
      // Each scene has its own seed, so one can be rendered again alone. With --seed 10, scene n =
      // 4 gets seed 14 and background 1, and is named "scene:14:1".
      o.Seed = seed + uint32_t(n);
      const TScene scene = RenderScene(o);
      TImage32 image;
      image.Init();
      image.Alloc(scene.Width, scene.Height);
      std::memcpy(image.Data, scene.Bgra.data(), scene.Bgra.size());
      std::array<double, 8> truth{};
      // The order matters: slot 23 fills truth[0] and truth[1], slot 18 the next pair, and so on.
      // Without weights these values go straight to VerifyChartCorners, so they must follow the
      // corner order it expects.
      const int slots[4] = {23, 18, 5, 0};
      for (size_t k = 0; k < 4; ++k) {
        truth[2 * k] = scene.Centres[size_t(slots[k])].X;
        truth[2 * k + 1] = scene.Centres[size_t(slots[k])].Y;
      }
      const std::string name = "scene:" + std::to_string(o.Seed) + ":" + std::to_string(n % 3);
      run(image, name.c_str(), withChart ? &truth : nullptr);
      image.Dispose();
    }
    return 0;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string path;
    // Blank lines give no output. The path ends at the first white space, so it cannot contain
    // spaces.
    if (!(in >> path)) continue;
    std::array<double, 8> truth{};
    // Truth counts only when all eight numbers parse. After "a.png 10 20 30" the fourth read
    // fails, the stream stays failed, and the line is treated as having no truth.
    bool hasTruth = true;
    for (double& v : truth)
      if (!(in >> v)) hasTruth = false;
    TImage32 image;
    image.Init();
    // An unreadable image still yields a JSON line, with an error key instead of corners, and the
    // remaining list is processed.
    if (!LoadImage32FromFile(image, UTF8ToWide(path))) {
      std::cout << "{\"image\":\"" << path << "\",\"error\":\"cannot load\"}" << std::endl;
      continue;
    }
    run(image, path.c_str(), hasTruth ? &truth : nullptr);
    image.Dispose();
  }
  return 0;
}
