// The skin-mask web service: one JPEG file posted with the account's e-mail address and a
// signed session; the reply is the mask as an image file. The service's address (with
// scheme) comes from the caller; an empty one sends nothing. No toolkit.
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

namespace chromlet {

// Replies shorter than this are error texts.
inline constexpr size_t kSkinMaskMinReplyBytes = 100;

// 1 with reply holding the service's answer (owned by the caller); -999 when the file is
// missing or no reply came; -1004 when the reply was an error text (reported as it stands).
// The "session" value is the storage signature of the session token, or of "GuestAccess"
// when the token is empty.
int32_t SubmitImageToWebService(const std::string& serviceAddress, const std::string& imageFileName,
                                const std::string& authorEmail, std::unique_ptr<std::stringstream>& reply,
                                const std::string& session);

}  // namespace chromlet
