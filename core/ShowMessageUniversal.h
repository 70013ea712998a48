// The one installable message procedure through which every routine reports failures and
// notices, so engine code runs the same without an interface (console) and inside one.
// Depends on nothing but the standard library.
#pragma once

#include <atomic>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace chromlet {

using TShowMessageProc = void (*)(const std::string& text);

// While alive, every text sent on this thread through a one-text channel (ShowMessageProc,
// ShowMessage and the like) is kept here instead of passed on; other threads report as before. A reader that
// tries its input on a scratch copy first uses it, so a refused input ends in one report.
class TReportCollector {
 public:
  TReportCollector();
  ~TReportCollector();
  TReportCollector(const TReportCollector&) = delete;
  TReportCollector& operator=(const TReportCollector&) = delete;

  const std::vector<std::string>& Texts() const { return texts_; }
  void Add(const std::string& text) { texts_.push_back(text); }
  // This thread's innermost collector, or none.
  static TReportCollector* Current();

 private:
  TReportCollector* outer_;
  std::vector<std::string> texts_;
};

// A procedure variable that any thread may call while another installs a new procedure.
// Reads like a plain function pointer: `Var(text)`, `Var = &f;`, `TProc saved = Var;`.
template <class Proc>
class TProcedureVariable {
 public:
  constexpr TProcedureVariable(Proc proc) noexcept : proc_(proc) {}
  TProcedureVariable(const TProcedureVariable&) = delete;
  TProcedureVariable& operator=(const TProcedureVariable&) = delete;
  TProcedureVariable& operator=(Proc proc) noexcept {
    proc_.store(proc);
    return *this;
  }
  operator Proc() const noexcept { return proc_.load(); }
  explicit operator bool() const noexcept { return proc_.load() != nullptr; }
  // An empty variable does nothing.
  template <class... Args>
  void operator()(Args&&... args) const {
    if constexpr (std::is_same_v<Proc, TShowMessageProc>) {
      if (TReportCollector* collector = TReportCollector::Current()) {
        collector->Add(std::forward<Args>(args)...);
        return;
      }
    }
    if (const Proc proc = proc_.load()) proc(std::forward<Args>(args)...);
  }

 private:
  std::atomic<Proc> proc_;
};

// Every report of the system goes through this variable. The program installs the thread-safe
// box at start-up; until then, and in tools and tests, the console procedure answers.
extern TProcedureVariable<TShowMessageProc> ShowMessageProc;

// The toolkit's modal message box. Core code that must show a box (not merely report) calls
// this; the gui part installs a Qt box that always shows on the main thread.
extern TProcedureVariable<TShowMessageProc> ShowMessage;

// Writes the text and a line break to standard output.
void ShowMessageConsole(const std::string& text);

// Passes the text to ShowMessageProc the first time this exact text is seen during the run.
void ShowMessageOnce(const std::string& text);

}  // namespace chromlet
