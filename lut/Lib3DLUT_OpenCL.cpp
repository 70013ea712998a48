// The OpenCL context, memory objects and the graphics-card LUT processor. Every status passes
// through TOpenCLContext::CheckError; a negative LastError left by the constructor disables the
// processor for good, the processor's own positive codes only fail one call.
#include "lut/Lib3DLUT_OpenCL.h"

#include <algorithm>
#include <cstring>

#include "core/DebugShowMessage.h"
#include "core/ShowMessageUniversal.h"
#include "lut/Lib3DLUT.h"
#include "lut/Lib3DLUT_OpenCL_internal.h"

namespace chromlet {

using opencldetail::CL;

namespace opencldetail {

// Needs at least min(bytes, 128) readable bytes at text. The result ends before the first NUL, or
// takes all of those bytes when there is none: "ABC\0" with bytes = 4 gives "ABC".
std::string CutInfoText(const char* text, std::size_t bytes) {
  const std::size_t n = std::min(bytes, kCLNameLength);
  const char* end = static_cast<const char*>(std::memchr(text, 0, n));
  return std::string(text, end ? std::size_t(end - text) : n);
}

// Goes over the platforms twice, first asking for GPUs only, then for any device type. With 2
// platforms, attempts 0 and 1 are the GPU round on platforms 0 and 1, and attempts 2 and 3 repeat
// them for all types. A count of 0 skips the loop, so the modulo never divides by 0. On -1, last
// still holds the last probe that returned.
int32_t SearchDevice(int32_t platformCount, const TDeviceProbeProc& probe, TDeviceProbe& last) {
  for (int32_t attempt = 0; attempt < 2 * platformCount; ++attempt) {
    try {
      last = probe(attempt % platformCount, attempt < platformCount);
      // A platform whose name contains "Intel" does not end the search even with a usable device,
      // so a later platform can win. An empty name passes this test.
      if (last.Status == CL_SUCCESS && last.Device != nullptr &&
          last.PlatformName.find("Intel") == std::string::npos)
        return attempt;
    } catch (...) {
      // A probe that throws costs only its own attempt; last keeps the earlier result and the loop
      // goes on.
      ShowMessageProc("Exception in TCLLUTProcessor.Create 1");
    }
  }
  return -1;
}

}  // namespace opencldetail

namespace {

std::string PlatformText(cl_platform_id platform, cl_platform_info what) {
  // One byte more than the query may fill, and zeroed, so the text stays terminated even at full
  // length.
  char text[kCLNameLength + 1] = {};
  std::size_t bytes = 0;
  if (CL.GetPlatformInfo(platform, what, kCLNameLength, text, &bytes) != CL_SUCCESS) return {};
  return opencldetail::CutInfoText(text, std::min(bytes, kCLNameLength));
}

}  // namespace

TCLImage2D::TCLImage2D(cl_context context, cl_mem_flags flags, cl_image_format format,
                       int32_t width, int32_t height, std::size_t rowPitch, void* hostMemory)
    : Width(width), Height(height) {
  // CreateImage2D takes the format by address, so it is handed the member rather than the
  // parameter.
  ImageFormat = format;
  // Preset to a failure, so that an unbound entry point ends in the same error branch as a refused
  // creation.
  cl_int status = CL_INVALID_OPERATION;
  if (CL.CreateImage2D)
    MemObject = CL.CreateImage2D(context, flags, &ImageFormat, std::size_t(width),
                                 std::size_t(height), rowPitch, hostMemory, &status);
  CreateError = status;
  if (status != CL_SUCCESS) {
    ShowMessageProc("TCLImage2D.Create error: " + std::to_string(status));
    // After a failure MemObject is null whatever the call returned, so callers can test the handle
    // alone and the destructor has nothing to release.
    if (MemObject) CL.ReleaseMemObject(MemObject);
    MemObject = nullptr;
  }
}

TCLImage2D::~TCLImage2D() {
  if (MemObject) CL.ReleaseMemObject(MemObject);
}

// Unlike the image constructor, this one shows no message on failure; ProcessImage32WithLUT
// notices the null MemObject and sets kCLErrorLutBuffer.
TCLBuffer::TCLBuffer(cl_context context, cl_mem_flags flags, std::size_t sizeBytes,
                     void* hostMemory) {
  cl_int status = CL_INVALID_OPERATION;
  if (CL.CreateBuffer) MemObject = CL.CreateBuffer(context, flags, sizeBytes, hostMemory, &status);
  CreateError = status;
  if (status != CL_SUCCESS) {
    if (MemObject) CL.ReleaseMemObject(MemObject);
    MemObject = nullptr;
  }
}

TCLBuffer::~TCLBuffer() {
  if (MemObject) CL.ReleaseMemObject(MemObject);
}

TOpenCLContext::TOpenCLContext() {
  try {
    // Leaves Context null and LastError 0. The derived constructor then builds no kernel.
    if (!OpenCLAvailable || !CL.GetPlatformIDs) return;
    constexpr cl_uint kMaxPlatforms = 5;
    cl_platform_id platforms[kMaxPlatforms] = {};
    cl_uint count = 0;
    LastError = CL.GetPlatformIDs(kMaxPlatforms, platforms, &count);
    if (CheckError(LastError, false)) return;
    // OpenCL reports how many platforms exist, which can exceed the array: with 7 installed only 5
    // handles were written, and the probe indexes the array up to count.
    count = std::min(count, kMaxPlatforms);

    opencldetail::TDeviceProbe last;
    // Besides returning its result, each probe overwrites the context's own members. After the
    // search they describe the platform probed last, and it is Device, not the returned attempt
    // number, that decides whether a context is made. So a device that SearchDevice passed over is
    // still used if the last attempt found it.
    const auto probe = [&](int32_t index, bool gpuOnly) {
      opencldetail::TDeviceProbe p;
      Platform = platforms[index];
      p.PlatformName = PlatformName = PlatformText(Platform, CL_PLATFORM_NAME);
      p.PlatformVersion = PlatformVersion = PlatformText(Platform, CL_PLATFORM_VERSION);
      DeviceName = "No device found";
      Device = nullptr;
      p.Status = CL.GetDeviceIDs(Platform, gpuOnly ? CL_DEVICE_TYPE_GPU : CL_DEVICE_TYPE_ALL, 1,
                                 &p.Device, nullptr);
      LastError = p.Status;
      if (p.Status != CL_SUCCESS) p.Device = nullptr;
      Device = p.Device;
      return p;
    };
    opencldetail::SearchDevice(int32_t(count), probe, last);
    // No platform offered a device at all: nothing to make a context for.
    if (!Device) {
      // With no platforms no probe has run and LastError is still 0. It must become negative here,
      // since that is what makes ProcessImage32WithLUT turn calls away.
      if (LastError == CL_SUCCESS) LastError = CL_DEVICE_NOT_FOUND;
      return;
    }

    char name[kCLNameLength + 1] = {};
    std::size_t bytes = 0;
    if (CL.GetDeviceInfo(Device, CL_DEVICE_NAME, kCLNameLength, name, &bytes) == CL_SUCCESS)
      DeviceName = opencldetail::CutInfoText(name, std::min(bytes, kCLNameLength));

    cl_int status = CL_SUCCESS;
    Context = CL.CreateContext(nullptr, 1, &Device, nullptr, nullptr, &status);
    LastError = status;
    if (CheckError(status, Context == nullptr)) return;
    // Properties of 0 give an in-order queue, so a read enqueued after the kernel sees its
    // finished output without any event.
    Queue = CL.CreateCommandQueue(Context, Device, 0, &status);
    LastError = status;
    if (CheckError(status, Queue == nullptr)) return;
  } catch (...) {
    // The exception ends here, so construction completes and the destructor still releases
    // whatever was already made.
    ShowMessageProc("Exception in TOpenCLContext.Create");
  }
}

// Objects made from the context go before it. The images and buffer of a derived processor are
// gone by then, as derived members are destroyed before this body runs.
TOpenCLContext::~TOpenCLContext() {
  ReleaseShader();
  if (Queue) CL.ReleaseCommandQueue(Queue);
  if (Context) CL.ReleaseContext(Context);
}

void TOpenCLContext::ReleaseShader() {
  if (Kernel) CL.ReleaseKernel(Kernel);
  if (Program) CL.ReleaseProgram(Program);
  // Cleared so that SetShader can call this again and the destructor does not release a handle
  // twice.
  Kernel = nullptr;
  Program = nullptr;
}

// The failed flag covers a call that reports status 0 but returns a null handle: OnError then gets
// code 0 and no message is shown. The log is fetched whenever a program exists, so a later
// run-time error also carries the build log.
bool TOpenCLContext::CheckError(int32_t code, bool failed) {
  if (code == CL_SUCCESS && !failed) return false;
  std::string log;
  if (Program && Device && CL.GetProgramBuildInfo) {
    std::size_t bytes = 0;
    if (CL.GetProgramBuildInfo(Program, Device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &bytes) ==
            CL_SUCCESS &&
        bytes > 0) {
      std::string text(bytes, '\0');
      if (CL.GetProgramBuildInfo(Program, Device, CL_PROGRAM_BUILD_LOG, bytes, text.data(),
                                 nullptr) == CL_SUCCESS)
        log = text.substr(0, text.find('\0'));
    }
  }
  if (code < 0) ShowMessageProc("OpenCL Error " + std::to_string(code) + "\n" + log);
  if (OnError) OnError(code, log);
  return true;
}

bool TOpenCLContext::SetShader(const std::string& source, const std::string& kernelName) {
  if (!Context) return false;
  // The old kernel goes first, so after any failure below Kernel is null and the argument setters
  // give CL_INVALID_KERNEL.
  ReleaseShader();
  try {
    KernelSource = source;
    const char* text = KernelSource.c_str();
    cl_int status = CL_SUCCESS;
    Program = CL.CreateProgramWithSource(Context, 1, &text, nullptr, &status);
    LastError = status;
    if (CheckError(status, Program == nullptr)) return false;
    status = CL.BuildProgram(Program, 0, nullptr, nullptr, nullptr, nullptr);
    LastError = status;
    // Program is kept after a failed build, because CheckError reads the build log from it.
    if (CheckError(status, false)) return false;
  } catch (...) {
    ShowMessageProc("Exception in TOpenCLContext.SetShader 1");
    return false;
  }
  try {
    KernelName = kernelName;
    cl_int status = CL_SUCCESS;
    Kernel = CL.CreateKernel(Program, KernelName.c_str(), &status);
    LastError = status;
    if (CheckError(status, Kernel == nullptr)) return false;
  } catch (...) {
    ShowMessageProc("Exception in TOpenCLContext.SetShader 2");
    return false;
  }
  return true;
}

std::unique_ptr<TCLImage2D> TOpenCLContext::CreateImage64Input(const TImage64& image) {
  // The words are read in place (no copy); the kernel only reads them.
  return std::make_unique<TCLImage2D>(Context, CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR,
                                      cl_image_format{CL_RGBA, CL_UNORM_INT16}, image.Width,
                                      image.Height, 0, image.Data);
}

std::unique_ptr<TCLImage2D> TOpenCLContext::CreateImage32Output(const TImage32& image) {
  // Only the size is taken from the header; the pixels reach the caller later, through ReadImage.
  return std::make_unique<TCLImage2D>(Context, CL_MEM_READ_WRITE,
                                      cl_image_format{CL_RGBA, CL_UNORM_INT8}, image.Width,
                                      image.Height, 0, nullptr);
}

std::unique_ptr<TCLImage2D> TOpenCLContext::CreateImage64Output(const TImage64& image) {
  return std::make_unique<TCLImage2D>(Context, CL_MEM_READ_WRITE,
                                      cl_image_format{CL_RGBA, CL_UNORM_INT16}, image.Width,
                                      image.Height, 0, nullptr);
}

void TOpenCLContext::SetKernelArgMem(cl_uint index, const TCLImage& memory) {
  // The handle's own size: 8 bytes on a 64-bit system.
  LastError = Kernel ? CL.SetKernelArg(Kernel, index, sizeof(cl_mem), &memory.MemObject)
                     : CL_INVALID_KERNEL;
  CheckError(LastError, false);
}

void TOpenCLContext::SetKernelArgInt(cl_uint index, int32_t value) {
  // OpenCL copies the argument's value during the call, so the address of a local is enough.
  const cl_int v = value;
  LastError = Kernel ? CL.SetKernelArg(Kernel, index, sizeof(cl_int), &v) : CL_INVALID_KERNEL;
  CheckError(LastError, false);
}

// True means only that the run was accepted, not that it has finished. There is one work item per
// pixel, and the runtime picks the group size.
bool TOpenCLContext::RunKernel2D(int32_t width, int32_t height) {
  if (!Queue || !Kernel) {
    LastError = CL_INVALID_COMMAND_QUEUE;
    return false;
  }
  const std::size_t range[2] = {std::size_t(width), std::size_t(height)};
  LastError = CL.EnqueueNDRangeKernel(Queue, Kernel, 2, nullptr, range, nullptr, 0, nullptr,
                                      nullptr);
  CheckError(LastError, false);
  return LastError == CL_SUCCESS;
}

bool TOpenCLContext::ReadImageBytes(void* pixels, int32_t width, int32_t height,
                                    const TCLImage2D& memory) {
  if (!Queue || !memory.MemObject || !pixels) return false;
  const std::size_t origin[3] = {0, 0, 0};
  const std::size_t region[3] = {std::size_t(width), std::size_t(height), 1};
  // CL_TRUE waits until the pixels have arrived. Both pitches of 0 mean packed rows, so the target
  // must hold width × height whole pixels.
  LastError = CL.EnqueueReadImage(Queue, memory.MemObject, CL_TRUE, origin, region, 0, 0, pixels,
                                  0, nullptr, nullptr);
  CheckError(LastError, false);
  return LastError == CL_SUCCESS;
}

void TOpenCLContext::Finish() {
  if (Queue) CL.Finish(Queue);
}

TCLLUTProcessor::TCLLUTProcessor() {
  try {
    if (Context) SetShader(kApplyLutKernelSource, "apply_lut");
  } catch (...) {
    ShowMessage("Exception in TCLLUTProcessor.Create 2");
  }
}

void TCLLUTProcessor::MakeLutFloat4(const T3DLut& lut) {
  // 64-bit, so that the cube is not formed in 32 bits. With 33 levels it gives 35,937 entries of
  // 16 bytes, 574,992 bytes in all.
  const int64_t n = lut.NumLevels;
  LutArray.N = lut.NumLevels;
  LutArray.Data.resize(std::size_t(n * n * n));
  for (std::size_t i = 0; i < LutArray.Data.size(); ++i)
    LutArray.Data[i] = cl_float4{{lut.PlaneR[i], lut.PlaneG[i], lut.PlaneB[i], 1.0f}};
}

// LutArray must be filled first, since the buffer takes its pointer and size. If both images fail,
// the destination's code is the one left; a failed buffer sets no code here.
void TCLLUTProcessor::CreateImages() {
  SourceImage = CreateImage64Input(SourceHeader);
  if (!SourceImage || !SourceImage->MemObject) LastError = kCLErrorSourceImage;
  DestImage = CreateImage32Output(DestHeader);
  if (!DestImage || !DestImage->MemObject) LastError = kCLErrorDestImage;
  LutBuffer = std::make_unique<TCLBuffer>(Context, CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR,
                                          LutArray.Bytes(), LutArray.Data.data());
}

void TCLLUTProcessor::FreeCallObjects() {
  LutArray.Data.clear();
  LutArray.Data.shrink_to_fit();
  SourceImage.reset();
  DestImage.reset();
  LutBuffer.reset();
}

bool TCLLUTProcessor::ProcessImage32WithLUT(const TImage64& src, TImage32& dest,
                                            const T3DLut& lut) {
  try {
    SourceHeader = src;
    DestHeader = dest;
    // An empty source succeeds before any other test, even without OpenCL or with a destination of
    // another size.
    if (src.Width == 0 || src.Height == 0) return true;
    if (!OpenCLAvailable || LastError < 0) return false;
    if (src.Width != dest.Width || src.Height != dest.Height) {
      ShowMessageThreadSafe("Error in TCLLUTProcessor.ProcessImage32WithLUT - sizes differ");
      return false;
    }
    // A LUT without a cubic grid or images without pixels are left to the processor path,
    // which reports them; they must not reach OpenCL as sizes of 0.
    if (lut.NumLevels < 2 || !lut.PlaneR || !lut.PlaneG || !lut.PlaneB || !src.Data ||
        !dest.Data)
      return false;
    // An own code of an earlier call fails that call only.
    LastError = CL_SUCCESS;
    MakeLutFloat4(lut);
    CreateImages();
    // LastError was 0 before CreateImages, so a code found here comes from one of the two images.
    if (LastError != CL_SUCCESS) {
      FreeCallObjects();
      return false;
    }
    SetKernelArgMem(0, *SourceImage);
    SetKernelArgMem(1, *DestImage);
    if (!LutBuffer || !LutBuffer->MemObject) {
      LastError = kCLErrorLutBuffer;
      FreeCallObjects();
      return false;
    }
    SetKernelArgMem(2, *LutBuffer);
    SetKernelArgInt(3, LutArray.N);
    bool done = false;
    if (RunKernel2D(src.Width, src.Height)) {
      // A failed read leaves OpenCL's negative status in LastError, so later calls are turned away
      // at the top.
      done = ReadImage(dest, *DestImage);
      Finish();
    } else {
      // Replaces the negative status of the failed run with a positive code, so the next call
      // tries again.
      LastError = kCLErrorRunKernel;
    }
    FreeCallObjects();
    return done;
  } catch (...) {
    FreeCallObjects();
    ShowMessageProc("Exception in TCLLUTProcessor.Process 1");
    return false;
  }
}

}  // namespace chromlet
