#include "platform/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <new>

namespace chromlet {

namespace {

// Plain HTTP carries no secret off this machine: it is only for local services and tests.
constexpr std::string_view kLoopbackHosts[] = {"127.0.0.1", "[::1]", "localhost"};

std::once_flag gCurlInitOnce;
bool gCurlReady = false;

std::mutex gCaFileLock;
std::string gCaFile;

bool CurlReady() {
  std::call_once(gCurlInitOnce, [] { gCurlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return gCurlReady;
}

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TUrl = std::unique_ptr<CURLU, UrlFree>;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string UrlPart(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return {};
  std::string out(value);
  curl_free(value);
  return out;
}

// curl's own parser reads the address, and the parsed handle is what curl then sends, so the
// host checked here is the host connected to ("http://localhost@example.com" is example.com).
TUrl ParseAllowedAddress(std::string_view address, bool& loopback) {
  loopback = false;
  if (address.empty() || address.find('\0') != std::string_view::npos) return {};
  TUrl url(curl_url());
  if (!url) return {};
  const std::string text(address);
  // Blanks are tolerated and sent percent-encoded; a missing scheme means https.
  const unsigned flags = CURLU_DEFAULT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE;
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), flags) != CURLUE_OK) return {};
  const std::string scheme = Lower(UrlPart(url.get(), CURLUPART_SCHEME));
  const std::string host = Lower(UrlPart(url.get(), CURLUPART_HOST));
  if (host.empty()) return {};
  for (const std::string_view local : kLoopbackHosts)
    if (host == local) loopback = true;
  if (scheme == "https" || (scheme == "http" && loopback)) return url;
  return {};
}

bool ValidMethod(std::string_view method) {
  if (method.empty() || method.size() > 16) return false;
  for (const char c : method)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view pattern) {
  if (at > text.size() || pattern.size() > text.size() - at) return false;
  for (size_t k = 0; k < pattern.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(text[at + k])) != static_cast<unsigned char>(pattern[k]))
      return false;
  return true;
}

struct TTransfer {
  std::string body;
  bool tooBig = false;
  const std::function<bool()>* abort = nullptr;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<TTransfer*>(user);
  const size_t bytes = size * count;  // curl always passes size 1
  if (bytes > kMaxHttpReplyBytes - transfer->body.size()) {
    transfer->tooBig = true;
    return 0;  // anything but the count given ends the transfer
  }
  try {
    transfer->body.append(data, bytes);
  } catch (...) {
    return 0;
  }
  return bytes;
}

int TransferProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* transfer = static_cast<const TTransfer*>(user);
  try {
    return transfer->abort != nullptr && *transfer->abort && (*transfer->abort)() ? 1 : 0;
  } catch (...) {
    return 1;
  }
}

// Where a secret's value starts and ends when one of the masked forms begins at position at.
bool SecretValueAt(std::string_view text, size_t at, size_t& start, size_t& end) {
  static constexpr std::string_view kNames[] = {"password", "session"};
  for (const std::string_view name : kNames) {
    // Query and form: name=value up to the next separator.
    if (StartsWithNoCase(text, at, name) && StartsWithNoCase(text, at + name.size(), "=")) {
      start = at + name.size() + 1;
      end = text.find_first_of("&# \t\r\n\"'<", start);
      if (end == std::string_view::npos) end = text.size();
      return true;
    }
    // Multipart: the value follows the part's headers, up to its line end.
    const std::string field = "name=\"" + std::string(name) + "\"";
    if (StartsWithNoCase(text, at, field)) {
      constexpr size_t kMaxPartHeaderBytes = 512;
      const size_t headersEnd = text.find("\r\n\r\n", at + field.size());
      if (headersEnd == std::string_view::npos || headersEnd - at > kMaxPartHeaderBytes) return false;
      start = headersEnd + 4;
      end = text.find("\r\n", start);
      if (end == std::string_view::npos) end = text.size();
      return true;
    }
    // JSON: "name" : "value" or a bare value.
    const std::string member = "\"" + std::string(name) + "\"";
    if (StartsWithNoCase(text, at, member)) {
      size_t k = at + member.size();
      while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
      if (k >= text.size() || text[k] != ':') return false;
      ++k;
      while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
      if (k < text.size() && text[k] == '"') {
        start = ++k;
        while (k < text.size() && text[k] != '"') k += text[k] == '\\' ? 2 : 1;
        end = std::min(k, text.size());
      } else {
        start = k;
        end = text.find_first_of(",}] \t\r\n", start);
        if (end == std::string_view::npos) end = text.size();
      }
      return true;
    }
  }
  return false;
}

}  // namespace

bool HttpAddressAllowed(std::string_view address) noexcept {
  try {
    bool loopback = false;
    return ParseAllowedAddress(address, loopback) != nullptr;
  } catch (...) {
    return false;
  }
}

void SetHttpCaFile(const std::string& path) {
  std::lock_guard<std::mutex> hold(gCaFileLock);
  gCaFile = path;
}

THttpReply HttpRequest(const THttpRequest& request) noexcept {
  THttpReply reply;
  try {
    reply.Status = CURLE_UNSUPPORTED_PROTOCOL;
    bool loopback = false;
    const TUrl url = ParseAllowedAddress(request.Address, loopback);
    if (!url || !ValidMethod(request.Method)) return reply;
    reply.Status = CURLE_FAILED_INIT;
    if (!CurlReady()) return reply;
    const std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
    if (!easy) return reply;
    CURL* const handle = easy.get();

    std::unique_ptr<curl_slist, ListFree> headers;
    const auto addHeader = [&headers](const std::string& line) {
      curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
      if (grown == nullptr) throw std::bad_alloc();
      (void)headers.release();
      headers.reset(grown);
    };
    bool typeGiven = false;
    for (const std::string& line : request.Headers) {
      if (line.empty() || HasLineBreak(line) || line.find('\0') != std::string::npos) continue;
      typeGiven = typeGiven || StartsWithNoCase(line, 0, "content-type:");
      addHeader(line);
    }
    if (!request.ContentType.empty() && !HasLineBreak(request.ContentType))
      addHeader("Content-Type: " + request.ContentType);
    else if (!typeGiven)
      addHeader("Content-Type:");  // curl would otherwise label every body a form
    addHeader("Expect:");          // no 100-continue round trip before large bodies

    std::string caFile;
    {
      std::lock_guard<std::mutex> hold(gCaFileLock);
      caFile = gCaFile;
    }
    TTransfer transfer;
    transfer.abort = &request.Abort;
    const std::string userAgent = request.UserAgent.empty() ? kHttpDefaultUserAgent : request.UserAgent;

    curl_easy_setopt(handle, CURLOPT_CURLU, url.get());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    if (!caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str());
    // A local service is never reached through a proxy named in the environment.
    if (loopback) curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

    if (request.Method == "GET") {
      curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else {
      if (request.Method == "HEAD") curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
      if (request.Method == "POST" || !request.Body.empty()) {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.Body.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.Body.data());
      }
      if (request.Method != "POST") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.Method.c_str());
    }

    if (request.TimeoutMs > 0) {
      curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(request.TimeoutMs));
      curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(request.TimeoutMs));
    } else {
      curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(kHttpDefaultConnectMs));
      curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, long(kHttpDefaultStallMs / 1000));
    }
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kMaxHttpReplyBytes));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &TransferProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode result = curl_easy_perform(handle);
    if (result == CURLE_OK) {
      long status = 0;
      curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
      reply.Received = true;
      reply.Status = int(status);
      reply.Body = std::move(transfer.body);
    } else {
      reply.Status = transfer.tooBig ? int(CURLE_FILESIZE_EXCEEDED) : int(result);
    }
  } catch (...) {
    reply = THttpReply{};
    reply.Status = CURLE_OUT_OF_MEMORY;
  }
  return reply;
}

std::string MaskHttpSecrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    size_t start = 0;
    size_t end = 0;
    if (SecretValueAt(text, at, start, end)) {
      out.append(text.substr(at, start - at));
      if (end > start) out += "***";
      at = end;
    } else {
      out += text[at++];
    }
  }
  return out;
}

}  // namespace chromlet
