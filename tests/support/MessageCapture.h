// Test guard: while alive, every message channel writes into Texts() instead of the console,
// so tests can assert the exact report texts. Restores the previous procedures on destruction.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/ShowMessageUniversal.h"

namespace chromlet::testing {

class MessageCapture {
 public:
  MessageCapture() : savedProc_(ShowMessageProc), savedBox_(ShowMessage) {
    Clear();
    ShowMessageProc = &Capture;
    ShowMessage = &Capture;
  }
  ~MessageCapture() {
    ShowMessageProc = savedProc_;
    ShowMessage = savedBox_;
  }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  static std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> hold(Lock());
    return Store();
  }
  static void Clear() {
    std::lock_guard<std::mutex> hold(Lock());
    Store().clear();
  }
  static bool Contains(const std::string& fragment) {
    for (const auto& t : Texts())
      if (t.find(fragment) != std::string::npos) return true;
    return false;
  }

 private:
  static void Capture(const std::string& text) {
    std::lock_guard<std::mutex> hold(Lock());
    Store().push_back(text);
  }
  static std::mutex& Lock() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& Store() {
    static std::vector<std::string> s;
    return s;
  }
  TShowMessageProc savedProc_;
  TShowMessageProc savedBox_;
};

}  // namespace chromlet::testing
