#include "core/DebugLog.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "core/LogFile.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "platform/MainThread.h"
#include "platform/Translation.h"

namespace chromlet {

std::atomic<bool> DebugMode{false};

namespace {
std::mutex gNameLock;
std::string& ProgramName() {
  static std::string name;
  return name;
}
std::atomic<int> gBusyCount{0};
std::atomic<int> gNestingLevel{0};
constexpr int kBusyWaitSteps = 100;  // 100 x 10 ms: about one second of turn-taking
// Set while this thread reports from inside DebugLogAdd: the report may come straight back
// here (the thread-safe box echoes to the log), and that echo must not report again.
thread_local bool tReporting = false;

std::string CurrentProgramName() {
  std::lock_guard<std::mutex> hold(gNameLock);
  return ProgramName();
}

void ReportFromLog(const std::string& text) {
  if (tReporting) return;
  tReporting = true;
  ShowMessageProc(text);
  tReporting = false;
}

bool TranslationLogEnabled() { return DebugMode.load(); }

// Silent like the debug log: a line that cannot be written is lost.
void WriteTranslationLogLine(const std::string& line) {
  AppendLineToFile(TranslationLogFileName(), LogTimestampNow() + " " + line);
}

// Unit initialisation: the switch is decided before main() runs, and the translation call
// learns where its lookups go while it is on.
const bool kDebugModeInitialised = (InitDebugModeFromCommandLine(), true);
const bool kTranslationLogInstalled =
    (InstallTranslationLog(&TranslationLogEnabled, &WriteTranslationLogLine), true);
}  // namespace

void SetDebugLogProgramName(const std::string& name) {
  std::string compact;
  for (const char c : name)
    if (c != ' ') compact += c;
  std::lock_guard<std::mutex> hold(gNameLock);
  ProgramName() = compact;
}

std::string DebugLogFileName() {
  std::string name = WideToUTF8(GetTempFolder()) + "/" + CurrentProgramName() + "_debug.log";
  RemoveDoubledSlashes(name);
  return name;
}

std::string TranslationLogFileName() {
  std::string name = WideToUTF8(GetTempFolder()) + "/dgettext.log";
  RemoveDoubledSlashes(name);
  return name;
}

int DebugLogNestingLevel() { return gNestingLevel.load(); }
void ResetDebugLogNestingLevel() { gNestingLevel = 0; }

void DebugLogAdd(const std::string& text, int delta) {
  if (tReporting) return;  // an echo of our own report
  const std::string program = CurrentProgramName();
  if (program.empty()) {
    ReportFromLog("DebugLogAdd - Program name not set for " + text);
    return;
  }
  int waited = 0;
  while (gBusyCount.load() > 0 && waited < kBusyWaitSteps) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ++waited;
  }
  if (waited == kBusyWaitSteps && gBusyCount.load() > 0) ReportFromLog("DebugLogAdd - block timeout");
  ++gBusyCount;
  const std::u16string temp = GetTempFolder();
  if (!DirectoryExistsW(temp)) {
    --gBusyCount;
    return;
  }
  const std::string fileName = DebugLogFileName();
  if (delta < 0) gNestingLevel += delta;
  std::string line = LogTimestampNow() + " " + (IsMainThread() ? "[M] " : "[s] ");
  const int level = gNestingLevel.load();
  if (level > 0) line.append(static_cast<size_t>(level) * 3, ' ');
  line += text;
  AppendLineToFile(fileName, line);
  if (delta > 0) gNestingLevel += delta;
  --gBusyCount;
}

bool CommandLineAsksForDebug(const std::vector<std::string>& params) {
  for (size_t i = 1; i <= 3 && i < params.size(); ++i) {
    std::string name = params[i];
    const size_t separator = name.find_last_of("/\\");
    if (separator != std::string::npos) name.erase(0, separator + 1);
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (name == "DEBUG" || name == "DEBUG.TXT") return true;
  }
  return false;
}

void InitDebugModeFromCommandLine() {
  if (DebugMode) return;
  std::vector<std::string> params;
  for (int i = 0; i <= 3; ++i) params.push_back(WideToUTF8(ParamStrW(i)));
  if (CommandLineAsksForDebug(params)) DebugMode = true;
}

}  // namespace chromlet
