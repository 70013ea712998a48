// Binding of the Patchgrid chart finder (libpatchgrid.so): loaded at start-up by absolute path
// from the program's folder, never through the system's library search, so a library planted
// on that path cannot run inside the program. Without the library everything else works and
// only automatic chart location reports that it is unavailable.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/Images.h"

namespace chromlet {

// The export's signature: BGRA pixels, width, height, chart type, 24 (x, y) int32 pairs.
using TPatchgridGetChartPoints = int32_t (*)(const uint8_t* pixels, int32_t width, int32_t height,
                                             int32_t chartType, int32_t* points);

extern void* PatchgridLibrary;  // dlopen handle; null until loaded
extern TPatchgridGetChartPoints PatchgridGetChartPoints;
extern bool PatchgridAvailable;  // true only when the export was found

inline constexpr const char* kPatchgridLibraryFile = "libpatchgrid.so";

// The library file: beside the program; for a program run from inside the build tree, the
// one CMake built there. Always absolute; empty when the program's folder is unknown.
std::string PatchgridLibraryPath();

// Start-up: loads PatchgridLibraryPath(). A missing library or export reports nothing.
void LoadPatchgridLibrary();

// Loads the library from an absolute path (anything else is refused) and binds the export;
// returns PatchgridAvailable. Replaces a library loaded before.
bool LoadPatchgridLibraryFrom(const std::string& absolutePath);

// Program end: unloads the library and clears the binding.
void FreePatchgridLibrary();

// Patch centres in pixels of the image passed, slot row * 6 + column.
struct TPatchgridPoint {
  int32_t X = 0;
  int32_t Y = 0;
};
using TPatchgridPoints = std::array<TPatchgridPoint, 24>;

// Locates the chart as the chart tool does: an image of more than 1,048,576 pixels is halved,
// at most twice, before the call and the points are scaled back. Returns true when found (x of
// slot 0 not zero) and only then writes points. Without the library it reports
// "Color chart detector library not available." and returns false.
bool PatchgridLocateChart(const TImage32& image, int32_t chartType, TPatchgridPoints& points);
bool PatchgridLocateChart(const uint8_t* bgra, int32_t width, int32_t height, int32_t chartType,
                          TPatchgridPoints& points);

}  // namespace chromlet
