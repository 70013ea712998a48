#include "core/ShowMessageUniversal.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace chromlet {

TShowMessageProc ShowMessageProc = ShowMessageConsole;
TShowMessageProc ShowMessage = ShowMessageConsole;

void ShowMessageConsole(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

namespace {
std::mutex gShownOnceLock;
std::vector<std::string>& ShownOnce() {
  static std::vector<std::string> list;
  return list;
}
}  // namespace

void ShowMessageOnce(const std::string& text) {
  {
    std::lock_guard<std::mutex> hold(gShownOnceLock);
    auto& list = ShownOnce();
    if (std::find(list.begin(), list.end(), text) != list.end()) return;
    list.push_back(text);
  }
  ShowMessageProc(text);
}

}  // namespace chromlet
