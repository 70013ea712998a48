// A test with a fresh temporary folder of its own and byte-exact file helpers inside it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "tests/core/TempFolder.h"
#include "tests/support/ExternalTools.h"

namespace chromlet::testing {

// Turns bare file names into paths under folder_, a member of the fixture that gtest constructs
// anew for each test, and does all reading and writing through those paths.
class FolderTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_.File(name); }
  std::u16string WPath(const std::string& name) const { return UTF8ToWide(Path(name)); }
  // Replaces an existing file; the temporary stream closes at the end of the statement, so the
  // bytes can be read back at once.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::string bytes;
    LoadFileToString(Path(name), bytes);
    return bytes;
  }
  // The qualifier is needed: a bare HaveTool would find this member and recurse.
  static bool HaveTool(const std::string& tool) { return testing::HaveTool(tool); }
  static std::string Run(const std::string& command) { return RunTool(command); }

  TempFolder folder_;
  // Must stay declared after folder_, since members initialise in declaration order.
  const std::string dir_ = folder_.Path();
};

}  // namespace chromlet::testing
