/*
 * Gives both message variables a console procedure as their start value and keeps each thread's
 * chain of live report collectors. A call through either variable goes to the thread's innermost
 * collector if there is one, otherwise to the installed procedure.
 */
#include "core/ShowMessageUniversal.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_set>

namespace chromlet {

constinit TProcedureVariable<TShowMessageProc> ShowMessageProc{&ShowMessageConsole};
constinit TProcedureVariable<TShowMessageProc> ShowMessage{&ShowMessageConsole};

void ShowMessageConsole(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

namespace {
thread_local TReportCollector* gCollector = nullptr;
}  // namespace

TReportCollector::TReportCollector() : outer_(gCollector) { gCollector = this; }

// Puts the enclosing collector back, so collectors must end in reverse order of creation, on the
// thread that made them.
TReportCollector::~TReportCollector() { gCollector = outer_; }

TReportCollector* TReportCollector::Current() { return gCollector; }

namespace {
std::mutex gShownOnceLock;
std::unordered_set<std::string>& ShownOnce() {
  static std::unordered_set<std::string> list;
  return list;
}
}  // namespace

void ShowMessageOnce(const std::string& text) {
  {
    std::lock_guard<std::mutex> hold(gShownOnceLock);
    if (!ShownOnce().insert(text).second) return;
  }
  // Called with the lock released, so the procedure may itself use ShowMessageOnce.
  ShowMessageProc(text);
}

}  // namespace chromlet
