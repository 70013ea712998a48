/*
 * Builds a multipart body from two text fields and the image file, posts it once and turns the
 * outcome into a number. The parts share one boundary, and the time-out, deadline and shut-down
 * test come from HTTPThread. reply is set only with the result 1; a failure, exceptions included,
 * leaves it as it was.
 */
#include "connections/NNWebAPI.h"

#include "connections/ChromletOnlineLUTStorage.h"
#include "connections/HTTPThread.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "platform/Http.h"

namespace chromlet {

int32_t SubmitImageToWebService(const std::string& serviceAddress, const std::string& imageFileName,
                                const std::string& authorEmail, std::unique_ptr<std::stringstream>& reply,
                                const std::string& session) {
  try {
    if (!FileExistsW(imageFileName)) {
      ShowMessageProc("Image submit failed: file " + imageFileName + " not found!");
      return -999;
    }
    std::string bytes;
    if (!LoadFileToString(imageFileName, bytes)) return -999;
    const std::string boundary = MakeMultipartBoundary();
    THttpRequest request;
    WriteMultipartField(request, boundary, "authoremail", authorEmail);
    WriteMultipartField(request, boundary, "session", StorageSignature(session.empty() ? "GuestAccess" : session));
    WriteMultipartFile(request, boundary, "userfile", "filename.jpg", bytes);
    request.Body += "\r\n";
    WriteMultipartEnd(request, boundary);
    if (serviceAddress.empty()) return -999;
    request.Method = "POST";
    request.Address = serviceAddress;
    request.TimeoutMs = GetHttpTiming().DefaultTimeoutMs;
    request.DeadlineMs = HttpRequestDeadlineMs();
    // Shut-down ends this transfer too, though no worker runs it.
    request.Abort = &HttpShuttingDown;
    THttpReply answer = HttpRequest(request);
    if (!answer.Received) return -999;
    // Length alone tells an error text from an image: 99 bytes are shown, masked, and give -1004,
    // 100 bytes count as the mask.
    if (answer.Body.size() < kSkinMaskMinReplyBytes) {
      ShowMessageProc(MaskHttpSecrets(answer.Body));
      return -1004;
    }
    reply = std::make_unique<std::stringstream>(std::move(answer.Body));
    return 1;
  } catch (...) {
    return -999;
  }
}

}  // namespace chromlet
