// Fuzz target: a folder listing of the online LUT storage as the look manager hands it over
// (the reply text joined with CR LF), parsed by hand into records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "connections/ChromletOnlineLUTStorage.h"
#include "connections/ChromletOnlineLUTStorage_internal.h"
#include "connections/HTTPThread.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  fuzz::SilenceMessages();
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  TOnlineLutRecordArray records;
  for (const std::string& text : {std::string(reply), HttpReplyToText(reply)}) {
    LutStorageParseLutList(text, records);
    for (const TOnlineLutRecord& r : records) {
      // Every text within its length, and no character cut in two at the end.
      if (r.lutname.size() > kOnlineLutNameBytes || r.authorname.size() > kOnlineLutAuthorBytes ||
          r.comment.size() > kOnlineLutTextBytes || r.inputcurve.size() > kOnlineLutInputCurveBytes)
        __builtin_trap();
      if (storage_internal::CutUtf8(r.comment, r.comment.size()) != r.comment) __builtin_trap();
    }
  }
  return 0;
}
