// Fuzz target: a ".lub" batch preset. The bytes are the file: read through the list file loader
// and the preset reader, then the output name of an entry under what was read, and the preset
// written and read back, which must give the same options.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/UnicodeText.h"
#include "core/WideStringList.h"
#include "tests/fuzz/FuzzSupport.h"
#include "windows/ChromletBatchProcessing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chromlet;
  static const std::string file = "/tmp/chromlet_fuzz_lub_" + std::to_string(::getpid()) + ".lub";
  { std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size)); }
  TBatchSettings settings;
  std::string error;
  if (!LoadBatchPreset(settings, UTF8ToWide(file), error)) return 0;
  const TBatchTarget target = BatchTargetPath(settings, u"/in/a/b/photo.jpg", false);
  // A refused text never becomes a path; an accepted one stays inside its folder.
  if (target.Error.empty() && target.Target.find(u"/../") != std::u16string::npos) __builtin_trap();
  TWideStringList lines;
  BatchPresetToLines(settings, lines);
  TBatchSettings again = settings;
  BatchPresetFromLines(lines, again);
  // Values keep what a line can hold: no line break inside, blanks at the ends trimmed.
  const auto clean = [](const std::u16string& v) {
    return v.find(u'\n') == std::u16string::npos && v.find(u'\r') == std::u16string::npos &&
           (v.empty() || (v.front() != u' ' && v.back() != u' ' && v.front() != u'\t' && v.back() != u'\t'));
  };
  if (clean(settings.SourceFolder) && clean(settings.PrefixPostfix) && clean(settings.DestinationFolder) &&
      clean(settings.DestinationSubfolder) && !(again == settings))
    __builtin_trap();
  return 0;
}
