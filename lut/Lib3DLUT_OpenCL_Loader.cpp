// The OpenCL loader: the system's ICD loader opened by name and its 1.1 entry points bound by
// name, so the program runs (on the processor) where no OpenCL is installed. Nothing links
// libOpenCL; the headers give only types, constants and the function signatures.
#include <dlfcn.h>

#include "lut/Lib3DLUT_OpenCL.h"
#include "lut/Lib3DLUT_OpenCL_internal.h"

namespace chromlet {

std::atomic<bool> OpenCLAvailable{false};

namespace opencldetail {
TOpenCLApi CL;
}

namespace {

template <class TProc>
bool Bind(void* library, const char* name, TProc& proc) {
  proc = reinterpret_cast<TProc>(dlsym(library, name));
  return proc != nullptr;
}

}  // namespace

bool LoadOpenCLLibrary(const char* fileName) {
  using opencldetail::CL;
  OpenCLAvailable = false;
  CL = {};
  void* library = fileName ? dlopen(fileName, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!library) return false;
  opencldetail::TOpenCLApi api;
  const bool all =
      Bind(library, "clGetPlatformIDs", api.GetPlatformIDs) &&
      Bind(library, "clGetPlatformInfo", api.GetPlatformInfo) &&
      Bind(library, "clGetDeviceIDs", api.GetDeviceIDs) &&
      Bind(library, "clGetDeviceInfo", api.GetDeviceInfo) &&
      Bind(library, "clCreateContext", api.CreateContext) &&
      Bind(library, "clReleaseContext", api.ReleaseContext) &&
      Bind(library, "clCreateCommandQueue", api.CreateCommandQueue) &&
      Bind(library, "clReleaseCommandQueue", api.ReleaseCommandQueue) &&
      Bind(library, "clCreateProgramWithSource", api.CreateProgramWithSource) &&
      Bind(library, "clBuildProgram", api.BuildProgram) &&
      Bind(library, "clGetProgramBuildInfo", api.GetProgramBuildInfo) &&
      Bind(library, "clReleaseProgram", api.ReleaseProgram) &&
      Bind(library, "clCreateKernel", api.CreateKernel) &&
      Bind(library, "clReleaseKernel", api.ReleaseKernel) &&
      Bind(library, "clSetKernelArg", api.SetKernelArg) &&
      Bind(library, "clCreateImage2D", api.CreateImage2D) &&
      Bind(library, "clCreateBuffer", api.CreateBuffer) &&
      Bind(library, "clReleaseMemObject", api.ReleaseMemObject) &&
      Bind(library, "clEnqueueNDRangeKernel", api.EnqueueNDRangeKernel) &&
      Bind(library, "clEnqueueReadImage", api.EnqueueReadImage) &&
      Bind(library, "clFinish", api.Finish);
  // A library without one of the entry points is no OpenCL 1.1 loader; it stays open, as a
  // loaded library always does here.
  if (!all) return false;
  CL = api;
  OpenCLAvailable = true;
  return true;
}

}  // namespace chromlet
