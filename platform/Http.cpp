#include "platform/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <span>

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

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The pattern is lower-case.
bool StartsWithNoCase(std::string_view text, size_t at, std::string_view pattern) {
  if (at > text.size() || pattern.size() > text.size() - at) return false;
  for (size_t k = 0; k < pattern.size(); ++k)
    if (LowerAscii(text[at + k]) != pattern[k]) return false;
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

// The names whose values are secrets, in the three forms they take: query and form
// (name=value), JSON members ("name": value) and multipart fields (name="name", the value on
// the line after the part's headers).
constexpr std::string_view kQuerySecrets[] = {"password=", "session="};
constexpr std::string_view kJsonSecrets[] = {"\"password\"", "\"session\""};
constexpr std::string_view kPartSecrets[] = {"name=\"password\"", "name=\"session\""};

// A part's headers end at a blank line within this many line ends of its name. Counted in line
// ends, not bytes: masking shortens values but never adds, removes or joins a CR LF, so the
// bound reads the same on a masked text and masking twice masks nothing more.
constexpr int kMaxPartHeaderLines = 16;

// Whether a secret's name in any of its forms can begin with the byte.
bool MayBeginSecret(char c) {
  const char lower = LowerAscii(c);
  return lower == 'p' || lower == 's' || lower == 'n' || c == '"';
}

size_t MatchedLength(std::string_view text, size_t at, std::span<const std::string_view> patterns) {
  for (const std::string_view pattern : patterns)
    if (StartsWithNoCase(text, at, pattern)) return pattern.size();
  return 0;
}

bool LineEndAt(std::string_view text, size_t at) {
  return at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n';
}

// The value of a query, form or JSON secret whose name begins at `at`. Query, form and bare
// JSON values end at any CR or LF, quoted JSON values at their closing quote or a CR LF.
bool InlineSecretAt(std::string_view text, size_t at, size_t& start, size_t& end) {
  if (const size_t length = MatchedLength(text, at, kQuerySecrets)) {
    start = at + length;
    end = text.find_first_of("&# \t\r\n\"'<", start);
    if (end == std::string_view::npos) end = text.size();
    return true;
  }
  const size_t length = MatchedLength(text, at, kJsonSecrets);
  if (length == 0) return false;
  size_t k = at + length;
  while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
  if (k >= text.size() || text[k] != ':') return false;
  ++k;
  while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
  if (k < text.size() && text[k] == '"') {
    start = ++k;
    while (k < text.size() && text[k] != '"' && !LineEndAt(text, k))
      k += text[k] == '\\' && k + 1 < text.size() && !LineEndAt(text, k + 1) ? 2 : 1;
    end = k;
  } else {
    start = k;
    end = text.find_first_of(",}] \t\r\n", start);
    if (end == std::string_view::npos) end = text.size();
  }
  return true;
}

// Where the value line of a multipart secret begins: after the first blank line (CR LF CR LF)
// within kMaxPartHeaderLines line ends from `from`, the end of the field's name.
// Remembers its last search: names on one line share their line ends, so a long line full of
// names is searched once.
class TPartValueFinder {
 public:
  explicit TPartValueFinder(std::string_view text) : text_(text) {}
  size_t ValueStart(size_t from) {
    if (!searched_ || from < from_ || (firstBreak_ != std::string_view::npos && from > firstBreak_)) {
      searched_ = true;
      from_ = from;
      firstBreak_ = text_.find("\r\n", from);
      valueStart_ = Search(firstBreak_);
    }
    return valueStart_;
  }

 private:
  size_t Search(size_t lineEnd) const {
    for (int line = 0; line < kMaxPartHeaderLines && lineEnd != std::string_view::npos; ++line) {
      if (text_.substr(lineEnd + 2, 2) == "\r\n") return lineEnd + 4;
      lineEnd = text_.find("\r\n", lineEnd + 2);
    }
    return std::string_view::npos;
  }
  std::string_view text_;
  bool searched_ = false;
  size_t from_ = 0;
  size_t firstBreak_ = 0;
  size_t valueStart_ = 0;
};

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

    const int deadlineMs = request.DeadlineMs > 0 ? request.DeadlineMs : kHttpDefaultDeadlineMs;
    if (request.TimeoutMs > 0) {
      const int timeoutMs = std::min(request.TimeoutMs, deadlineMs);
      curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(timeoutMs));
      curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(timeoutMs));
    } else {
      curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(deadlineMs));
      curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(std::min(kHttpDefaultConnectMs, deadlineMs)));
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
  // One pass from the left over the text as given. A value masked is skipped whole, names
  // inside it included; a multipart name leaves its value line to mask when the pass reaches
  // it, and the part's headers before it are read on, secrets in them masked as anywhere.
  std::string out;
  out.reserve(text.size());
  TPartValueFinder partValues(text);
  std::deque<size_t> pendingLines;  // value lines ahead, in order
  size_t at = 0;
  while (at < text.size()) {
    bool valueLineHere = false;
    while (!pendingLines.empty() && pendingLines.front() <= at) {
      valueLineHere = valueLineHere || pendingLines.front() == at;
      pendingLines.pop_front();
    }
    if (valueLineHere) {
      size_t end = text.find("\r\n", at);
      if (end == std::string_view::npos) end = text.size();
      if (end > at) {
        out += "***";
        at = end;
        continue;
      }
    }
    if (!MayBeginSecret(text[at])) {
      // Copied at once up to the next byte that may begin a name, or the next value line.
      const size_t limit = pendingLines.empty() ? text.size() : std::min(text.size(), pendingLines.front());
      size_t next = at + 1;
      while (next < limit && !MayBeginSecret(text[next])) ++next;
      out.append(text.substr(at, next - at));
      at = next;
      continue;
    }
    size_t start = 0;
    size_t end = 0;
    if (InlineSecretAt(text, at, start, end)) {
      out.append(text.substr(at, start - at));
      if (end > start) out += "***";
      at = end;
      continue;
    }
    if (const size_t length = MatchedLength(text, at, kPartSecrets)) {
      const size_t valueStart = partValues.ValueStart(at + length);
      if (valueStart != std::string_view::npos && (pendingLines.empty() || pendingLines.back() < valueStart))
        pendingLines.push_back(valueStart);
    }
    out += text[at++];
  }
  return out;
}

}  // namespace chromlet
