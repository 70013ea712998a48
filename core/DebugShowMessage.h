// The thread-safe message box and the pending-message buffer that carries texts from worker
// threads to the main thread. The engine only appends and forwards; the box itself is an
// installable procedure (console by default) and the hand-over to the main thread comes from
// platform/MainThread, both set by the gui part.
#pragma once

#include <cstddef>
#include <string>

#include "core/ShowMessageUniversal.h"

namespace chromlet {

// Shows a message box with a caption and an OK button and returns when it is closed. Only
// ever called on the main thread. The default passes the text to ShowMessage.
using TMessageBoxProc = void (*)(const std::string& caption, const std::string& text);
extern TProcedureVariable<TMessageBoxProc> MessageBoxProc;
void MessageBoxConsole(const std::string& caption, const std::string& text);

// The interface's message procedure: a box captioned "Message" on the main thread (at most
// five under way at once); from any other thread the text joins the pending buffer, which the
// main thread then shows while the caller waits.
void ShowMessageThreadSafe(const std::string& text);

// While alive, ShowMessageThreadSafe on this thread logs its texts at once but keeps them back;
// Release (or the end of the hold) shows them then, as one box. A thread holding what the main
// thread may be waiting for (the document lock) holds its reports, so its report never waits
// for the main thread while the main thread waits for it. Holds nest; the outermost shows.
class TThreadSafeReportHold {
 public:
  TThreadSafeReportHold();
  ~TThreadSafeReportHold();
  TThreadSafeReportHold(const TThreadSafeReportHold&) = delete;
  TThreadSafeReportHold& operator=(const TThreadSafeReportHold&) = delete;
  void Release();

 private:
  friend void ShowMessageThreadSafe(const std::string& text);
  TThreadSafeReportHold* outer_;
  std::string texts_;
  bool released_ = false;
};

// Main-thread side of ShowMessageThreadSafe: shows the pending buffer once and empties it.
void ShowPendingMessages();

// Appends LF, CR and the text to the pending buffer and shows the buffer (then empties it).
void ShowErrorAccumulated(const std::string& text);

// The pending buffer keeps at most this many bytes, the newest text.
constexpr size_t kMaxPendingMessageBytes = 64 * 1024;
constexpr int kMaxMessageBoxesUnderWay = 5;

// Tests and shut-down.
std::string PendingMessagesForTest();
void ClearPendingMessages();

}  // namespace chromlet
