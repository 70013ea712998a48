/*
 * Checks that GUIDs turn into text and back without loss, and that new ones are well formed. A
 * fixed value pins the three text forms and the parser's strictness, then 200 fresh values go
 * through the same formatter and parser. A last test hands one to Python's uuid module, so the
 * version and variant bits are also judged by code that shares nothing with the library.
 */
#include "platform/Guid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>

namespace chromlet {
namespace {

TEST(Guid, TextForms) {
  TGUID g;
  g.Data1 = 0x951EC38C;
  g.Data2 = 0x3DE6;
  g.Data3 = 0x4BB8;
  const uint8_t tail[8] = {0x82, 0x46, 0xAD, 0xF1, 0x82, 0xE6, 0x42, 0x1D};
  std::copy(tail, tail + 8, g.Data4);
  EXPECT_EQ(GUIDToString(g), "{951EC38C-3DE6-4BB8-8246-ADF182E6421D}");
  EXPECT_EQ(GUIDToPlainString(g), "951EC38C-3DE6-4BB8-8246-ADF182E6421D");
  EXPECT_EQ(GUIDToHexString(g), "951EC38C3DE64BB88246ADF182E6421D");

  // Lower-case digits are accepted although the output is upper case.
  EXPECT_EQ(StringToGUID("{951ec38c-3de6-4bb8-8246-adf182e6421d}"), g);
  // In turn: empty, no braces, one digit short, an underscore for a hyphen, and a G among the hex
  // digits.
  for (const char* bad : {"", "951EC38C-3DE6-4BB8-8246-ADF182E6421D", "{951EC38C-3DE6-4BB8-8246-ADF182E6421}",
                          "{951EC38C-3DE6-4BB8-8246_ADF182E6421D}", "{951EC38C-3DE6-4BB8-8246-ADF182E6421G}"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(StringToGUID(bad).has_value());
  }
}

TEST(Guid, NewGUIDsAreRandomVersion4) {
  // The third group opens with the version digit 4; the fourth opens with 8 to B, the digits whose
  // top two bits are 10.
  const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const TGUID g = NewGUID();
    const std::string text = GUIDToString(g);
    EXPECT_TRUE(std::regex_match(text, form)) << text;
    EXPECT_EQ(StringToGUID(text), g);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 200u);
}

// Python's uuid module reads the plain form and names its version and variant.
TEST(Guid, PythonReadsVersionAndVariant) {
  if (std::FILE* f = std::fopen("/usr/bin/python3", "r"))
    std::fclose(f);
  else
    GTEST_SKIP() << "python3 missing";
  const std::string plain = GUIDToPlainString(NewGUID());
  const std::string cmd = "/usr/bin/python3 -c \"import uuid; u = uuid.UUID('" + plain +
                          "'); print(u.version, u.variant == uuid.RFC_4122, str(u).upper())\"";
  std::FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  // Closed before the assertion, which would otherwise leave the test with the pipe open.
  pclose(pipe);
  ASSERT_TRUE(read);
  EXPECT_EQ(std::string(line), "4 True " + plain + "\n");
}

}  // namespace
}  // namespace chromlet
