// Internals of the OpenCL layer shared by its sources, the retouching filter and the tests: the
// table of bound entry points and the platform and device search.
#pragma once

#include <CL/cl.h>

#include <cstdint>
#include <functional>
#include <string>

namespace chromlet::opencldetail {

// The OpenCL 1.1 entry points, bound by name from the loaded library. All null until
// LoadOpenCLLibrary succeeds; then all set.
struct TOpenCLApi {
  decltype(&::clGetPlatformIDs) GetPlatformIDs = nullptr;
  decltype(&::clGetPlatformInfo) GetPlatformInfo = nullptr;
  decltype(&::clGetDeviceIDs) GetDeviceIDs = nullptr;
  decltype(&::clGetDeviceInfo) GetDeviceInfo = nullptr;
  decltype(&::clCreateContext) CreateContext = nullptr;
  decltype(&::clReleaseContext) ReleaseContext = nullptr;
  decltype(&::clCreateCommandQueue) CreateCommandQueue = nullptr;
  decltype(&::clReleaseCommandQueue) ReleaseCommandQueue = nullptr;
  decltype(&::clCreateProgramWithSource) CreateProgramWithSource = nullptr;
  decltype(&::clBuildProgram) BuildProgram = nullptr;
  decltype(&::clGetProgramBuildInfo) GetProgramBuildInfo = nullptr;
  decltype(&::clReleaseProgram) ReleaseProgram = nullptr;
  decltype(&::clCreateKernel) CreateKernel = nullptr;
  decltype(&::clReleaseKernel) ReleaseKernel = nullptr;
  decltype(&::clSetKernelArg) SetKernelArg = nullptr;
  decltype(&::clCreateImage2D) CreateImage2D = nullptr;
  decltype(&::clCreateBuffer) CreateBuffer = nullptr;
  decltype(&::clReleaseMemObject) ReleaseMemObject = nullptr;
  decltype(&::clEnqueueNDRangeKernel) EnqueueNDRangeKernel = nullptr;
  decltype(&::clEnqueueReadImage) EnqueueReadImage = nullptr;
  decltype(&::clFinish) Finish = nullptr;
};

extern TOpenCLApi CL;

// One attempt of the search: what the platform said and the device it offered.
struct TDeviceProbe {
  std::string PlatformName;
  std::string PlatformVersion;
  cl_int Status = CL_DEVICE_NOT_FOUND;
  cl_device_id Device = nullptr;
};
using TDeviceProbeProc = std::function<TDeviceProbe(int32_t platform, bool gpuOnly)>;

// Up to 2n attempts on n platforms, attempt i on platform i mod n: a GPU in the first round,
// any device type in the second. Stops at the first attempt with status 0 and a device whose
// platform name does not contain "Intel"; otherwise the last attempt's probe stays in last.
// Returns the attempt that succeeded, or -1. An attempt that throws is reported and skipped.
int32_t SearchDevice(int32_t platformCount, const TDeviceProbeProc& probe, TDeviceProbe& last);

// A zero-ended info text, cut at its first zero and at the name length.
std::string CutInfoText(const char* text, std::size_t bytes);

}  // namespace chromlet::opencldetail
