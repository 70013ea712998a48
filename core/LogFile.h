// Plain text-file helpers for logs: append a line, append a time-stamped line, count lines.
// File names are UTF-8 paths. Lines end with CR LF, as the logs have always been written.
#pragma once

#include <string>

namespace chromlet {

// Appends text + CR LF, creating the file when missing. True when opening, writing and
// closing all succeeded; failures are silent.
bool AppendLineToFile(const std::string& fileName, const std::string& text);

// As AppendLineToFile with "yyyy-mm-dd hh:nn:ss.zzz " in front (local time). A failure is
// reported through CallMessageHook only.
bool LogAppendTimestamped(const std::string& fileName, const std::string& text);

// Number of lines; a last line without a line break counts, an empty or missing file gives 0.
int CountLinesInFile(const std::string& fileName);

// The current local time as "yyyy-mm-dd hh:nn:ss.zzz".
std::string LogTimestampNow();

}  // namespace chromlet
