// Opens the built libpatchgrid.so as the program does (absolute path, dlopen, the one export).
#pragma once

#include <dlfcn.h>

#include <cstdint>

namespace chromlet::testing {

using TGetChartPoints = int32_t (*)(const uint8_t*, int32_t, int32_t, int32_t, int32_t*);

class TPatchgridLibrary {
 public:
  TPatchgridLibrary() {
    handle_ = dlopen(PATCHGRID_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    if (handle_) getChartPoints = reinterpret_cast<TGetChartPoints>(dlsym(handle_, "getChartPoints"));
  }
  ~TPatchgridLibrary() {
    if (handle_) dlclose(handle_);
  }
  TPatchgridLibrary(const TPatchgridLibrary&) = delete;
  TPatchgridLibrary& operator=(const TPatchgridLibrary&) = delete;

  TGetChartPoints getChartPoints = nullptr;

 private:
  void* handle_ = nullptr;
};

}  // namespace chromlet::testing
