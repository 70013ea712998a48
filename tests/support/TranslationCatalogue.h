// Test helper: compiles a tiny catalogue with msgfmt (GNU gettext) into
// <folder>/<language>/LC_MESSAGES/chromlet.mo, the layout the build gives the program, and
// points the translation call at the folder until the guard goes, English again then.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/Translation.h"
#include "tests/support/ExternalTools.h"

namespace chromlet::testing {

inline bool HaveMsgfmt() { return HaveTool("msgfmt"); }

// Entries are English text and translation, both written as .po strings (escapes such as \n
// and \" as the .po file needs them). True when msgfmt made the catalogue.
inline bool CompileCatalogue(const std::string& folder, const std::string& language,
                             const std::vector<std::pair<std::string, std::string>>& entries) {
  const std::filesystem::path messages = std::filesystem::path(folder) / language / "LC_MESSAGES";
  std::filesystem::create_directories(messages);
  const std::string po = (messages / "chromlet.po").string();
  {
    std::ofstream out(po, std::ios::binary);
    out << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
    for (const auto& [english, translated] : entries)
      out << "msgid \"" << english << "\"\nmsgstr \"" << translated << "\"\n\n";
  }
  const std::string cmd = "msgfmt -o '" + (messages / "chromlet.mo").string() + "' '" + po + "'";
  return std::system(cmd.c_str()) == 0;
}

class TranslationFolderGuard {
 public:
  explicit TranslationFolderGuard(const std::string& folder) : saved_(TranslationFolder()) {
    SetTranslationFolder(folder);
  }
  ~TranslationFolderGuard() {
    UseLanguage("EN");
    SetTranslationFolder(saved_);
  }
  TranslationFolderGuard(const TranslationFolderGuard&) = delete;
  TranslationFolderGuard& operator=(const TranslationFolderGuard&) = delete;

 private:
  std::string saved_;
};

}  // namespace chromlet::testing
