// The translation call against catalogues that msgfmt (GNU gettext) compiles from tiny .po
// files here, laid out as the build lays them beside the program.
#include "platform/Translation.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TranslationCatalogue.h"

namespace chromlet {
namespace {

namespace fs = std::filesystem;

// LANGUAGE as the process started, before any test switched the language.
const std::string kStartLanguage = [] {
  const char* v = std::getenv("LANGUAGE");
  return std::string(v != nullptr ? v : "");
}();

class Translation : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HaveMsgfmt()) GTEST_SKIP() << "msgfmt missing";
    std::string pattern = (fs::temp_directory_path() / "translationXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    guard_ = std::make_unique<testing::TranslationFolderGuard>(dir_ + "/locale");
  }
  void TearDown() override {
    guard_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  void Catalogue(const std::string& language, const std::vector<std::pair<std::string, std::string>>& entries) {
    ASSERT_TRUE(testing::CompileCatalogue(dir_ + "/locale", language, entries));
  }
  std::string dir_;
  std::unique_ptr<testing::TranslationFolderGuard> guard_;
};

TEST_F(Translation, CatalogueGivesTheTranslatedText) {
  Catalogue("fr", {{"After", "Après"},
                   {"Error writing swap file to %s.", "Erreur d'écriture du fichier d'échange dans %s."},
                   {"Line one\\nLine two", "Ligne un\\nLigne deux"}});
  Catalogue("zh_CN", {{"After", "之后"}});
  struct Case {
    const char* code;
    const char* language;
    const char* after;
  };
  for (const Case& c : {Case{"FR", "FR", "Après"}, Case{"fr", "FR", "Après"}, Case{"ZH_CN", "ZH_CN", "之后"},
                        Case{"zh_cn", "ZH_CN", "之后"}}) {
    SCOPED_TRACE(c.code);
    UseLanguage(c.code);
    EXPECT_EQ(GetCurrentLanguage(), c.language);
    EXPECT_EQ(_("After"), c.after);
    EXPECT_EQ(_("Before"), "Before");  // missing from the catalogue: English
    EXPECT_EQ(_(""), "");              // never the catalogue's header
  }
  UseLanguage("FR");
  EXPECT_EQ(_("Error writing swap file to %s."), "Erreur d'écriture du fichier d'échange dans %s.");
  EXPECT_EQ(_("Line one\nLine two"), "Ligne un\nLigne deux");
}

TEST_F(Translation, NoCatalogueMeansEnglish) {
  Catalogue("fr", {{"After", "Après"}});
  EXPECT_EQ(GetCurrentLanguage(), "EN");
  EXPECT_EQ(_("After"), "After");  // English until a language is chosen
  UseLanguage("IT");
  EXPECT_EQ(GetCurrentLanguage(), "IT");
  EXPECT_EQ(_("After"), "After");
  UseLanguage("FR");
  EXPECT_EQ(_("After"), "Après");
  UseLanguage("EN");
  EXPECT_EQ(_("After"), "After");
  SetTranslationFolder(dir_ + "/nowhere");
  UseLanguage("FR");
  EXPECT_EQ(_("After"), "After");
}

// An empty code takes the system's language from the locale variables, as gettext would.
TEST_F(Translation, EmptyCodeTakesTheSystemLanguage) {
  if (!kStartLanguage.empty()) GTEST_SKIP() << "LANGUAGE is set in the environment";
  Catalogue("fr", {{"After", "Après"}});
  const char* saved = std::getenv("LC_ALL");
  const std::string savedValue = saved != nullptr ? saved : "";
  setenv("LC_ALL", "fr_FR.UTF-8", 1);
  UseLanguage("");
  EXPECT_EQ(GetCurrentLanguage(), "FR_FR");
  EXPECT_EQ(_("After"), "Après");  // fr_FR falls back to the fr catalogue
  setenv("LC_ALL", "C", 1);
  UseLanguage("");
  EXPECT_EQ(GetCurrentLanguage(), "EN");
  EXPECT_EQ(_("After"), "After");
  if (saved != nullptr) setenv("LC_ALL", savedValue.c_str(), 1);
  else unsetenv("LC_ALL");
}

// Worker threads translate while the main thread switches the language.
TEST_F(Translation, LookupsDuringALanguageSwitch) {
  Catalogue("fr", {{"After", "Après"}});
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int k = 0; k < 4; ++k)
    workers.emplace_back([&] {
      while (!stop) {
        const std::string t = _("After");
        if (t != "After" && t != "Après") ++wrong;
      }
    });
  for (int i = 0; i < 200; ++i) UseLanguage(i % 2 ? "EN" : "FR");
  stop = true;
  for (auto& w : workers) w.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace chromlet
