/*
 * Checks how ParseRGBValuesText turns typed text into three numbers, from labelled values or plain
 * fields. A table of cases runs through one shared check; a second test compiles small French and
 * Russian catalogues and switches language between checks.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "colour/ChannelMixerCircular.h"
#include "platform/Translation.h"
#include "tests/support/TranslationCatalogue.h"

namespace chromlet {
namespace {

struct ParseCase {
  const char* text;
  bool ok;
  float r, g, b;
};

// The outputs start at -9 so that a value the parser never wrote cannot pass. For refused text the
// return value alone counts, and the numbers in the case are unused.
void Check(const ParseCase& c) {
  SCOPED_TRACE(c.text);
  float r = -9, g = -9, b = -9;
  EXPECT_EQ(ParseRGBValuesText(c.text, r, g, b), c.ok);
  if (!c.ok) return;
  EXPECT_FLOAT_EQ(r, c.r);
  EXPECT_FLOAT_EQ(g, c.g);
  EXPECT_FLOAT_EQ(b, c.b);
}

// Plain text needs three fields: two are refused and a fourth is ignored. In "-1e-1 2x 3" the
// exponent is read and the x after the 2 is dropped.
TEST(ParseRGBValuesText, LabelsAndFields) {
  const ParseCase cases[] = {
      {"  Red: 0.5 Green: 0.25 Blue: 1", true, 0.5f, 0.25f, 1},
      {"red: 0.5\tgreen: 0.25\tBLUE: 1", true, 0.5f, 0.25f, 1},
      {"R: 12\tG: 200\tB: 3", true, 12, 200, 3},  // the program's own readout
      {"r:1 g:2 b:3", true, 1, 2, 3},
      {"R: 0.4 B: 0.2", true, 0.4f, 0, 0.2f},  // a missing label reads as 0
      {"0.1;0.2;0.3", true, 0.1f, 0.2f, 0.3f},
      {"0.1; 0.2; 0.3; 9", true, 0.1f, 0.2f, 0.3f},
      {"10, 20,30", true, 10, 20, 30},
      {"0.7\t\t0.8   0.9", true, 0.7f, 0.8f, 0.9f},
      {"-1e-1 2x 3", true, -0.1f, 2, 3},
      {"0.1 0.2", false, 0, 0, 0},
      {"", false, 0, 0, 0},
      {"0.1;0.2", false, 0, 0, 0},
  };
  for (const ParseCase& c : cases) Check(c);
}

// The long labels are looked for in the interface language, in any case (Cyrillic too).
TEST(ParseRGBValuesText, TranslatedLabels) {
  if (!testing::HaveMsgfmt()) GTEST_SKIP() << "msgfmt missing";
  // The process id keeps parallel runs from sharing a folder.
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("chromlet_rgbtext_" + std::to_string(::getpid()))).string();
  ASSERT_TRUE(testing::CompileCatalogue(folder, "fr", {{"Red:", "Rouge:"}, {"Green:", "Vert:"}, {"Blue:", "Bleu:"}}));
  ASSERT_TRUE(testing::CompileCatalogue(folder, "ru",
                                        {{"Red:", "Красный:"}, {"Green:", "Зелёный:"}, {"Blue:", "Синий:"}}));
  {
    // The guard's scope ends before the folder is deleted.
    testing::TranslationFolderGuard guard(folder);
    UseLanguage("FR");
    Check({"Rouge: 0.5 VERT: 0.25 bleu: 1", true, 0.5f, 0.25f, 1});
    Check({"R: 3 G: 2 B: 1", true, 3, 2, 1});
    UseLanguage("RU");
    Check({"красный: 0.5 ЗЕЛЁНЫЙ: 0.25 Синий: 1", true, 0.5f, 0.25f, 1});
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace chromlet
