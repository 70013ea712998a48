// libFuzzer target of the chart file reader: any bytes as a CGATS/IT8 chart file. The column
// question is answered from the input's first byte so that both of its branches are reached.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "matching/ColorChecker.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
volatile size_t gSink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  chromlet::fuzz::SilenceMessages();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int answer = size > 0 ? int(data[0] % 8) : 0;
  chromlet::ChartInputQueryProc = [answer](const std::string&, const std::string&,
                                           const std::string&) -> std::optional<std::string> {
    if (answer == 0) return std::nullopt;
    return std::to_string(answer * 7 - 8);
  };
  chromlet::TPatchgridTable table;
  if (table.LoadPatchgridFromText(text, "fuzz.cgats")) {
    // A table that was read is a whole grid within the 16-bit indices, and writes out again.
    const int64_t cells = int64_t(table.Columns) * table.Rows;
    if (table.Columns < 1 || table.Rows < 1 || cells != table.Count || cells > chromlet::kMaxChartPatches ||
        table.Patches.size() != size_t(table.Count))
      __builtin_trap();
    gSink = table.PatchgridText("fuzz").size() + table.PatchListText().size();
  }
  return 0;
}
