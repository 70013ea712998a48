// Test guard: while alive, the settings store lives in a fresh temporary folder
// (XDG_CONFIG_HOME points there), so tests never touch the user's settings. Restores the
// variable and removes the folder on destruction.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>

namespace chromlet::testing {

class SettingsSandbox {
 public:
  SettingsSandbox() {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
    std::random_device seed;
    root_ = std::filesystem::temp_directory_path() /
            ("chromlet_settings_" + std::to_string(seed()) + "_" + std::to_string(seed()));
    std::filesystem::create_directories(root_);
    ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  }
  ~SettingsSandbox() {
    if (saved_)
      ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  SettingsSandbox(const SettingsSandbox&) = delete;
  SettingsSandbox& operator=(const SettingsSandbox&) = delete;

  std::string Root() const { return root_.string(); }
  std::string Folder() const { return (root_ / "Chromlet").string(); }
  std::string File() const { return (root_ / "Chromlet" / "settings.ini").string(); }

  // The store's text, empty when there is no file.
  std::string Text() const {
    std::ifstream in(File(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void SetText(const std::string& text) const {
    std::filesystem::create_directories(Folder());
    std::ofstream(File(), std::ios::binary | std::ios::trunc) << text;
  }

 private:
  std::filesystem::path root_;
  std::optional<std::string> saved_;
};

}  // namespace chromlet::testing
