/*
 * Binds a chart finder from a shared library at run time and runs it on a reduced copy of an
 * image. LoadPatchgridLibrary picks the path and fills three globals; PatchgridLocateChart needs
 * them and reports a missing library otherwise. The points found are scaled back to the caller's
 * pixels. The globals have no lock, so loading or freeing must not overlap a search.
 */
#include "matching/PatchgridDetector.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <limits>

#include "core/ShowMessageUniversal.h"

namespace chromlet {

// These three belong together: the function pointer leads into the library behind the handle and
// is dead once that is closed.
void* PatchgridLibrary = nullptr;
TPatchgridGetChartPoints PatchgridGetChartPoints = nullptr;
bool PatchgridAvailable = false;

namespace {

constexpr int64_t kLargestUnhalvedPixels = 1048576;  // the finder is slow beyond a megapixel
constexpr int kMaxHalvings = 2;

std::string ProgramFolder() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink writes no terminating zero, so the string is built from the returned length.
  if (length <= 0) return {};
  const std::string program(buffer, static_cast<size_t>(length));
  const size_t slash = program.rfind('/');
  if (slash == std::string::npos) return {};
  // For a program in the root folder the result is "/", since an empty string means failure to the
  // caller.
  return slash == 0 ? std::string("/") : program.substr(0, slash);
}

int32_t ScaledPoint(int32_t v, int scale) {
  // Multiplied in 64 bits and then limited, so a wild coordinate from the finder cannot overflow.
  const int64_t scaled = static_cast<int64_t>(v) * scale;
  if (scaled > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (scaled < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(scaled);
}

}  // namespace

std::string PatchgridLibraryPath() {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  const std::string beside = (folder == "/" ? "" : folder) + "/" + kPatchgridLibraryFile;
  if (access(beside.c_str(), F_OK) == 0) return beside;
#if defined(CHROMLET_PATCHGRID_BUILD_FILE) && defined(CHROMLET_BUILD_TREE)
  // Tests, benchmarks and the program run from the build tree take the library built there.
  const std::string tree = std::string(CHROMLET_BUILD_TREE) + "/";
  // Both sides end in a slash, so a folder /a/build2 is not taken for part of the tree /a/build.
  if ((folder + "/").compare(0, tree.size(), tree) == 0) return CHROMLET_PATCHGRID_BUILD_FILE;
#endif
  return beside;
}

void FreePatchgridLibrary() {
  PatchgridAvailable = false;
  PatchgridGetChartPoints = nullptr;
  if (PatchgridLibrary) dlclose(PatchgridLibrary);
  PatchgridLibrary = nullptr;
}

bool LoadPatchgridLibraryFrom(const std::string& absolutePath) {
  try {
    // The old library goes first, so after a failed load none is available, not the previous one.
    FreePatchgridLibrary();
    // A bare or relative name would send dlopen through the search path.
    if (absolutePath.empty() || absolutePath[0] != '/') return false;
    // RTLD_NOW makes unresolved functions fail here and not in the middle of a search; RTLD_LOCAL
    // keeps the library's symbols from serving libraries loaded later.
    PatchgridLibrary = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!PatchgridLibrary) return false;
    PatchgridGetChartPoints =
        reinterpret_cast<TPatchgridGetChartPoints>(dlsym(PatchgridLibrary, "getChartPoints"));
    PatchgridAvailable = PatchgridGetChartPoints != nullptr;
  } catch (...) {
    ShowMessageProc("Exception initializing PatchgridDetector");
  }
  return PatchgridAvailable;
}

void LoadPatchgridLibrary() {
  try {
    const std::string path = PatchgridLibraryPath();
    if (!path.empty()) LoadPatchgridLibraryFrom(path);
  } catch (...) {
    ShowMessageProc("Exception initializing PatchgridDetector");
  }
}

bool PatchgridLocateChart(const TImage32& image, int32_t chartType, TPatchgridPoints& points) {
  if (!PatchgridAvailable || !PatchgridGetChartPoints) {
    ShowMessageProc("Color chart detector library not available.");
    return false;
  }
  if (!image.Data || image.Width <= 0 || image.Height <= 0) return false;
  TImage32 copy;
  copy.Init();
  copy.Copy(image, true);
  if (!copy.Data) return false;

  int scale = 1;
  // 4000 × 3000 is halved twice, to 1000 × 750, giving scale 4. Larger images may stay above the
  // limit, as two halvings are the most.
  for (int i = 0; i < kMaxHalvings; ++i) {
    if (static_cast<int64_t>(copy.Width) * copy.Height <= kLargestUnhalvedPixels) break;
    const int32_t before = copy.Width;
    copy.HalfSize();
    if (copy.Width == before) break;  // no memory for the half: keep the scale true
    scale *= 2;
  }

  std::array<int32_t, 48> buffer{};  // 6 columns x 4 rows x (x, y), zeroed as the finder expects
  PatchgridGetChartPoints(reinterpret_cast<const uint8_t*>(copy.Data), copy.Width, copy.Height,
                          chartType, buffer.data());
  copy.Dispose();
  // The buffer starts zeroed, so a first x of 0 is read as no chart found; points is then left
  // unchanged.
  if (buffer[0] == 0) return false;
  for (size_t s = 0; s < points.size(); ++s)
    points[s] = {ScaledPoint(buffer[2 * s], scale), ScaledPoint(buffer[2 * s + 1], scale)};
  return true;
}

bool PatchgridLocateChart(const uint8_t* bgra, int32_t width, int32_t height, int32_t chartType,
                          TPatchgridPoints& points) {
  // The limit on the pixel count keeps the 32-bit product for view.Size below from overflowing.
  if (bgra == nullptr || width <= 0 || height <= 0 ||
      static_cast<int64_t>(width) * height > std::numeric_limits<int32_t>::max()) {
    if (!PatchgridAvailable) ShowMessageProc("Color chart detector library not available.");
    return false;
  }
  // A header over the caller's pixels, only read (the routine above works on its own copy).
  TImage32 view;
  view.Init();
  view.Width = width;
  view.Height = height;
  view.Size = width * height;
  // The view is never disposed, because the pixels belong to the caller.
  view.Data = const_cast<TBGRAPixel32*>(reinterpret_cast<const TBGRAPixel32*>(bgra));
  return PatchgridLocateChart(view, chartType, points);
}

}  // namespace chromlet
