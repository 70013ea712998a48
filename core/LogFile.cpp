/*
 * Writes log lines and counts the lines of a text file. A log call builds a local-time stamp, puts
 * it before the text and hands the result to the plain append, which opens and closes the file for
 * that one line. No handle or other state is kept between calls. A failed append reaches the
 * message hook, while a failed open in the counter just gives 0.
 */
#include "core/LogFile.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "core/UniversalMessage.h"

namespace chromlet {

std::string LogTimestampNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(ms < 0 ? ms + 1000 : ms));
  return buffer;
}

bool AppendLineToFile(const std::string& fileName, const std::string& text) {
  std::FILE* file = std::fopen(fileName.c_str(), "ab");
  if (file == nullptr) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // The write stands left of && so that the line end and the close still run after a short write.
  ok = std::fwrite("\r\n", 1, 2, file) == 2 && ok;
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

bool LogAppendTimestamped(const std::string& fileName, const std::string& text) {
  if (AppendLineToFile(fileName, LogTimestampNow() + " " + text)) return true;
  CallMessageHook("Exception in LogAppendTimestamped, Filename=" + fileName + " Text: " + text);
  return false;
}

int CountLinesInFile(const std::string& fileName) {
  std::FILE* file = std::fopen(fileName.c_str(), "rb");
  if (file == nullptr) return 0;
  // Counted as a string list loads: CR, LF and CR LF each end a line.
  int lines = 0;
  bool open = false;  // characters seen since the last line end
  // Kept across buffer refills, so a CR LF split between two reads counts once. For "a CR LF b"
  // the CR adds 1, the LF nothing and the open b 1, giving 2.
  int previous = 0;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    for (size_t i = 0; i < got; ++i) {
      const char c = buffer[i];
      if (c == '\n') {
        if (previous != '\r') ++lines;
        open = false;
      } else if (c == '\r') {
        ++lines;
        open = false;
      } else {
        open = true;
      }
      previous = static_cast<unsigned char>(c);
    }
  }
  std::fclose(file);
  return lines + (open ? 1 : 0);
}

}  // namespace chromlet
