// The graphics-card path: a small OpenCL 1.1 layer (context, memory objects, one kernel) and the
// LUT processor the renderer uses in place of its strip workers. OpenCL is optional: the
// loader binds the entry points of "libOpenCL.so.1" at start-up, and without it every call
// here returns false at once, so callers keep the processor path. The 16-bit source travels
// without a copy (the image object sits on the TImage64's own words, R, G, B, A); the LUT
// travels as one array of N³ float4 (R, G, B, 1) in node order (red fastest). Engine only.
#pragma once

#include <CL/cl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Images.h"
#include "core/Images64.h"

namespace chromlet {

class T3DLut;

// Set by LoadOpenCLLibrary; read by the renderer before each pass.
extern std::atomic<bool> OpenCLAvailable;

// Loads the OpenCL loader by name and binds the 1.1 entry points; false (and OpenCLAvailable
// false) when the library or one entry point is missing. The library stays loaded for the
// life of the process: an installable client driver may not survive being unloaded.
bool LoadOpenCLLibrary(const char* fileName = "libOpenCL.so.1");

// The processor's own codes in LastError (OpenCL's statuses are 0 or negative).
constexpr int32_t kCLErrorSourceImage = 12001;
constexpr int32_t kCLErrorDestImage = 12002;
constexpr int32_t kCLErrorLutBuffer = 12003;
constexpr int32_t kCLErrorRunKernel = 12006;

constexpr std::size_t kCLNameLength = 128;  // platform and device texts are cut there

using TCLErrorEvent = std::function<void(int32_t code, const std::string& text)>;

class TCLObject {
 public:
  TCLObject() = default;
  virtual ~TCLObject() = default;
  TCLObject(const TCLObject&) = delete;
  TCLObject& operator=(const TCLObject&) = delete;

  TCLErrorEvent OnError;
  cl_program Program = nullptr;
  cl_device_id Device = nullptr;
  int32_t LastError = 0;
};

class TCLImage : public TCLObject {
 public:
  cl_image_format ImageFormat{};
  cl_mem MemObject = nullptr;
  int32_t CreateError = 0;
};

class TCLImage2D : public TCLImage {
 public:
  // A non-zero status is reported and kept in CreateError; MemObject then stays null.
  TCLImage2D(cl_context context, cl_mem_flags flags, cl_image_format format, int32_t width,
             int32_t height, std::size_t rowPitch, void* hostMemory);
  ~TCLImage2D() override;
  int32_t Width = 0;
  int32_t Height = 0;
};

class TCLBuffer : public TCLImage {
 public:
  TCLBuffer(cl_context context, cl_mem_flags flags, std::size_t sizeBytes, void* hostMemory);
  ~TCLBuffer() override;
};

class TOpenCLContext : public TCLObject {
 public:
  // Chooses platform and device and makes context and queue; without OpenCL it does nothing.
  TOpenCLContext();
  // Releases kernel, program, queue and context.
  ~TOpenCLContext() override;

  cl_context Context = nullptr;
  std::string PlatformName = "None";
  std::string PlatformVersion;
  std::string DeviceName;
  cl_command_queue Queue = nullptr;
  cl_kernel Kernel = nullptr;
  std::string KernelName;
  std::string KernelSource;
  cl_platform_id Platform = nullptr;

  // True when something went wrong; negative codes are reported with the build log.
  bool CheckError(int32_t code, bool failed);
  bool SetShader(const std::string& source, const std::string& kernelName);

  // A failed creation leaves the object with its status in CreateError and no MemObject.
  std::unique_ptr<TCLImage2D> CreateImage64Input(const TImage64& image);
  std::unique_ptr<TCLImage2D> CreateImage32Output(const TImage32& image);
  std::unique_ptr<TCLImage2D> CreateImage64Output(const TImage64& image);

  void SetKernelArgMem(cl_uint index, const TCLImage& memory);
  void SetKernelArgInt(cl_uint index, int32_t value);
  bool RunKernel2D(int32_t width, int32_t height);
  // Blocking read of the whole image into the header's pixels; true when the status is 0.
  template <class TPixel>
  bool ReadImage(TImageHeader<TPixel>& image, const TCLImage2D& memory) {
    return ReadImageBytes(image.Data, image.Width, image.Height, memory);
  }
  void Finish();

 private:
  bool ReadImageBytes(void* pixels, int32_t width, int32_t height, const TCLImage2D& memory);
  void ReleaseShader();
};

// The LUT as the kernel reads it: node i of the planes is entry i, (R, G, B, 1.0).
struct TCLLutArray {
  int32_t N = 0;
  cl_uint ChannelOrder = CL_RGBA;
  cl_uint ChannelType = CL_FLOAT;
  std::vector<cl_float4> Data;
  std::size_t Bytes() const { return Data.size() * sizeof(cl_float4); }
};

class TCLLUTProcessor : public TOpenCLContext {
 public:
  TCLLUTProcessor();

  TImage64 SourceHeader{};  // copies of the caller's headers; the pixels stay the caller's
  TImage32 DestHeader{};
  TCLLutArray LutArray;
  std::unique_ptr<TCLImage2D> SourceImage;
  std::unique_ptr<TCLImage2D> DestImage;
  std::unique_ptr<TCLBuffer> LutBuffer;

  // True when dest holds src through the LUT (or src is empty); false tells the caller to
  // apply the LUT on the processor. Alpha blends like T3DLut::ProcessImage64To32 with
  // UseAlpha, and dest's alpha is the source alpha's high byte as there.
  bool ProcessImage32WithLUT(const TImage64& src, TImage32& dest, const T3DLut& lut);
  void MakeLutFloat4(const T3DLut& lut);

 private:
  void CreateImages();
  void FreeCallObjects();
};

// The program texts of the two kernels.
extern const char* const kApplyLutKernelSource;
extern const char* const kGaussianBlurKernelSource;

}  // namespace chromlet
