// The settings store: its text as a registry export types it, what reads as absent, the
// location and permissions, merging between instances, crash safety, an unparsable file kept
// aside, and crudini (an independent INI client) reading and writing the same file.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/SettingsStore.h"
#include "platform/SettingsStore_internal.h"
#include "tests/support/SettingsSandbox.h"

// Runs the settings store through complete sessions in a sandbox folder: OpenKey selects a
// section, the write calls collect changes, and CloseKey merges them into the file. Results are
// checked as exact file text, through a newly opened store, or with the external crudini tool.
// Reports from the store go to one list shared by the tests, so a test clears it before capturing.
// Forked writers check locking and survival of sudden kills, and the last tests call the INI
// parser and formatter directly. The environment declared here is handed on to the spawned tools.
extern char** environ;

namespace chromlet {
namespace {

using testing::SettingsSandbox;
namespace fs = std::filesystem;

// The trailing backslash is deliberate input: the section in the file is named without it.
constexpr const char* kKey = "Software\\Chromlet\\";

// Status stays −1 if the pipe or the process could not be made, or if the tool did not exit by
// itself. Output holds standard output only.
struct ToolRun {
  int Status = -1;
  std::string Output;
};

// Starts the tool with its standard output tied to a pipe, reads until the pipe closes, then
// collects the exit status. No shell is involved, so arguments with spaces, quotes or backslashes
// reach the tool unchanged.
ToolRun RunTool(const std::vector<std::string>& args) {
  ToolRun run;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> argv;
  // posix_spawnp takes pointers to non-const characters. They point into args, which outlives the
  // call, and the list must end with a null pointer.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The p variant searches PATH for the tool. Errors come back as the return value, not through
  // errno.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  // The parent's own write end has to be closed before this loop, or read would wait forever
  // instead of returning 0 once the tool has finished.
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) run.Output.append(buffer, got);
  ::close(pipeFds[0]);
  // Without a child there is nothing to wait for, and pid is not usable.
  if (spawned != 0) return run;
  // Waiting comes after the output is drained. In the other order a tool that fills the pipe would
  // block, and both sides would wait for each other.
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool HaveCrudini() { return RunTool({"crudini", "--version"}).Status == 0; }

// Captures the store's own reports.
std::vector<std::string>& Reports() {
  // One list for the whole test program. Entries stay until a test clears them.
  static std::vector<std::string> reports;
  return reports;
}
// The report procedure is registered as a bare function without user data, which is why the texts
// go to a list that is reachable globally.
void CaptureReport(const std::string& text) { Reports().push_back(text); }

TEST(SettingsStore, WritesValuesTypedAsARegistryExport) {
  SettingsSandbox sandbox;
  TSettingsStore store;
  ASSERT_TRUE(store.OpenKey(kKey, true));
  // 1120 is 0x460, written with eight digits. The −2 below appears in two's complement as
  // fffffffe.
  store.WriteInteger("WindowLeft", 1120);
  store.WriteInteger("Offset", -2);
  store.WriteBool("WindowMaximized", true);
  // Floats are stored as the eight bytes of the double, lowest first. 1.0 is 0x3FF0000000000000,
  // so its f0,3f stands at the end.
  store.WriteFloat("Scale", 1.0);
  store.WriteFloat("Half", -0.5);
  // The two bytes before the n are valid UTF-8 and stay readable in the file. Only the backslash
  // and the quotes are escaped.
  store.WriteString("Folder", "C:\\\xC3\x9Cn \"x\"");
  // The explicit length 8 takes in the literal's terminating zero, so the string has a zero byte
  // inside that must survive as \x00.
  store.WriteString("Lines", std::string("a\nb\tc\x01\r", 8));
  // These bytes are not valid UTF-8, so they are written as \xe9 escapes.
  store.WriteString("Latin1", "\xE9t\xE9");
  // The empty name is the key's default value, written as a bare @. A value really named @ must
  // therefore be quoted, and so must a name containing an equals sign, which would otherwise be
  // split in the wrong place.
  store.WriteString("", "default");
  store.WriteString("odd=name", "1");
  store.WriteString("@", "");
  ASSERT_TRUE(store.CloseKey()) << store.LastError();

  EXPECT_EQ(sandbox.Text(),
            "; Chromlet settings\n"
            "\n"
            "[Software\\Chromlet]\n"
            "WindowLeft=dword:00000460\n"
            "Offset=dword:fffffffe\n"
            "WindowMaximized=dword:00000001\n"
            "Scale=hex:00,00,00,00,00,00,f0,3f\n"
            "Half=hex:00,00,00,00,00,00,e0,bf\n"
            "Folder=\"C:\\\\\xC3\x9Cn \\\"x\\\"\"\n"
            "Lines=\"a\\nb\\tc\\x01\\r\\x00\"\n"
            "Latin1=\"\\xe9t\\xe9\"\n"
            "@=\"default\"\n"
            "\"odd=name\"=\"1\"\n"
            "\"@\"=\"\"\n");

  // After the close the values have to come back from the file, so this reads the text compared
  // above.
  ASSERT_TRUE(store.OpenKey(kKey, false));
  EXPECT_EQ(store.ReadInteger("WindowLeft"), 1120);
  EXPECT_EQ(store.ReadInteger("Offset"), -2);
  EXPECT_EQ(store.ReadBool("WindowMaximized"), true);
  EXPECT_EQ(store.ReadFloat("Scale"), 1.0);
  EXPECT_EQ(store.ReadFloat("Half"), -0.5);
  EXPECT_EQ(store.ReadString("Folder"), "C:\\\xC3\x9Cn \"x\"");
  EXPECT_EQ(store.ReadString("Lines"), std::string("a\nb\tc\x01\r", 8));
  EXPECT_EQ(store.ReadString("Latin1"), "\xE9t\xE9");
  EXPECT_EQ(store.ReadString(""), "default");
  EXPECT_EQ(store.ReadString("odd=name"), "1");
  EXPECT_EQ(store.ReadString("@"), "");
}

TEST(SettingsStore, ExtremeNumbersSurvive) {
  SettingsSandbox sandbox;
  // Includes negative zero, a number below the normal range, the largest finite double and
  // infinity. Decimal text could lose some of these, raw bytes do not.
  const double doubles[] = {
      0.0, -0.0, 1e-310, 1.7976931348623157e308, 0.1, std::numeric_limits<double>::infinity()};
  const int32_t integers[] = {0, INT32_MIN, INT32_MAX, -1};
  {
    // No CloseKey in this block: the destructor has to save the changes, or the second store would
    // find no key to open.
    TSettingsStore store;
    ASSERT_TRUE(store.OpenKey(kKey, true));
    for (size_t i = 0; i < std::size(doubles); ++i)
      store.WriteFloat("D" + std::to_string(i), doubles[i]);
    for (size_t i = 0; i < std::size(integers); ++i)
      store.WriteInteger("I" + std::to_string(i), integers[i]);
    store.WriteFloat("NaN", std::nan(""));
  }
  TSettingsStore store;
  ASSERT_TRUE(store.OpenKey(kKey, false));
  for (size_t i = 0; i < std::size(doubles); ++i) {
    const auto read = store.ReadFloat("D" + std::to_string(i));
    ASSERT_TRUE(read.has_value());
    // 0.0 and −0.0 compare equal, so the sign is checked separately.
    EXPECT_EQ(std::signbit(*read), std::signbit(doubles[i]));
    EXPECT_EQ(*read, doubles[i]);
  }
  for (size_t i = 0; i < std::size(integers); ++i)
    EXPECT_EQ(store.ReadInteger("I" + std::to_string(i)), integers[i]);
  // NaN equals nothing, itself included, so it cannot be in the table above. The 0 stands in for
  // an absent value and makes the check fail.
  EXPECT_TRUE(std::isnan(store.ReadFloat("NaN").value_or(0)));
}

TEST(SettingsStore, ValuesOfAnotherTypeReadAsAbsentAndAreKept) {
  SettingsSandbox sandbox;
  // Each line has a name and an equals sign, so it counts as an entry. The values fail on their
  // own: an unsupported hex(b), a missing end quote, an unknown escape, text after the quote, nine
  // digits, two bytes instead of eight, and a bare word. Text and Number are valid, each for one
  // type only.
  const std::string others =
      "Q=hex(b):01,00,00,00,00,00,00,00\n"
      "Open=\"unterminated\n"
      "Escape=\"bad \\q escape\"\n"
      "Trailing=\"text\" more\n"
      "Long=dword:123456789\n"
      "Short=hex:00,01\n"
      "Word=plain\n"
      "Text=\"1\"\n"
      "Number=dword:00000001\n";
  sandbox.SetText("[Software\\Chromlet]\n" + others);
  TSettingsStore store;
  ASSERT_TRUE(store.OpenKey(kKey, false));
  for (const char* name : {"Q", "Open", "Escape", "Trailing", "Long", "Short", "Word"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(store.ValueExists(name));
    EXPECT_FALSE(store.ReadString(name));
    EXPECT_FALSE(store.ReadInteger(name));
    EXPECT_FALSE(store.ReadBool(name));
    EXPECT_FALSE(store.ReadFloat(name));
  }
  // There is no conversion between types: the string "1" does not read as a number, nor the number
  // as a string.
  EXPECT_FALSE(store.ReadInteger("Text"));
  EXPECT_FALSE(store.ReadFloat("Text"));
  EXPECT_FALSE(store.ReadString("Number"));
  EXPECT_FALSE(store.ValueExists("Missing"));
  // A change is needed to make the close write the file at all. The foreign lines must come
  // through that rewrite character for character.
  store.WriteInteger("New", 5);
  ASSERT_TRUE(store.CloseKey());
  EXPECT_EQ(sandbox.Text(),
            "; Chromlet settings\n\n[Software\\Chromlet]\n" + others + "New=dword:00000005\n");
}

TEST(SettingsStore, HandEditedFormsAreRead) {
  SettingsSandbox sandbox;
  sandbox.SetText(
      "# edited\r\n"
      "[software\\CHROMLET\\]\r\n"
      "  Spaced  =  dword:2A  \r\n"
      "Upper=DWORD:0000002A\r\n"
      "Bytes=HEX: 00 , 00,00,00,00,00,f0,3F\r\n"
      "\"Quoted\" = \"q\"\r\n"
      "; comment\r\n");
  TSettingsStore store;
  ASSERT_TRUE(store.OpenKey(kKey, false));
  // Short and upper-case digits are accepted, 2A being 42. Names are looked up here in another
  // case than the file has.
  EXPECT_EQ(store.ReadInteger("spaced"), 42);
  EXPECT_EQ(store.ReadInteger("Upper"), 42);
  EXPECT_EQ(store.ReadFloat("bytes"), 1.0);
  EXPECT_EQ(store.ReadString("QUOTED"), "q");
}

TEST(SettingsStore, KeysOpenAsRegistryKeysDo) {
  SettingsSandbox sandbox;
  TSettingsStore store;
  // A missing key is an ordinary answer, not a failure, so LastError stays empty. Callers can tell
  // the two kinds of false apart by it.
  EXPECT_FALSE(store.OpenKey(kKey, false));
  EXPECT_EQ(store.LastError(), "");
  EXPECT_FALSE(fs::exists(sandbox.Folder())) << "opening without creation creates nothing";
  // No key is open after the failed OpenKey, and writing without one is an error with a reason.
  EXPECT_FALSE(store.WriteInteger("A", 1));
  EXPECT_FALSE(store.LastError().empty());

  // None of these can become a section name: the first two contain no name at all, brackets would
  // confuse the header, and a line break would split it.
  for (const char* bad : {"", "\\\\", "Soft]ware", "Soft[ware", "Soft\nware"}) {
    EXPECT_FALSE(store.OpenKey(bad, true)) << bad;
    EXPECT_FALSE(store.LastError().empty());
  }

  ASSERT_TRUE(store.OpenKey("Software\\Chromlet\\Sub", true));
  EXPECT_EQ(store.CurrentPath(), "Software\\Chromlet\\Sub");
  // Creating a key is a change in itself, so the section is written although it has no values.
  ASSERT_TRUE(store.CloseKey());
  EXPECT_EQ(sandbox.Text(), "; Chromlet settings\n\n[Software\\Chromlet\\Sub]\n");
  // The path is also given with a leading and a doubled backslash and in lower case, and still
  // finds the key.
  EXPECT_TRUE(store.OpenKey("\\software\\\\chromlet", false)) << "a parent of a key exists";

  // Closing without changes leaves the file alone.
  struct stat before {
  }, after{};
  ASSERT_EQ(::stat(sandbox.File().c_str(), &before), 0);
  ASSERT_TRUE(store.OpenKey("Software\\Chromlet\\Sub", false));
  EXPECT_FALSE(store.ReadInteger("A"));
  ASSERT_TRUE(store.CloseKey());
  ASSERT_EQ(::stat(sandbox.File().c_str(), &after), 0);
  // A save puts a new file in place of the old one, which would change the inode number. An equal
  // number shows that nothing was written.
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST(SettingsStore, NamesIgnoreCaseAndTakeTheLastSpelling) {
  SettingsSandbox sandbox;
  TSettingsStore store;
  ASSERT_TRUE(store.OpenKey(kKey, true));
  store.WriteInteger("windowleft", 1);
  store.WriteInteger("WindowLeft", 2);
  EXPECT_EQ(store.ReadInteger("WINDOWLEFT"), 2);
  ASSERT_TRUE(store.CloseKey());
  // Another spelling finds the existing section. The header keeps its first spelling, while the
  // value's name follows the latest write.
  ASSERT_TRUE(store.OpenKey("SOFTWARE\\chromlet", true));
  store.WriteInteger("WINDOWLEFT", 3);
  ASSERT_TRUE(store.CloseKey());
  EXPECT_EQ(sandbox.Text(),
            "; Chromlet settings\n\n[Software\\Chromlet]\nWINDOWLEFT=dword:00000003\n");
}

TEST(SettingsStore, InstancesMergeTheirChanges) {
  SettingsSandbox sandbox;
  sandbox.SetText("[Software\\Other]\nKeep=\"yes\"\n[Software\\Chromlet]\nOld=dword:00000007\n");
  TSettingsStore a, b;
  // Both stores open the key before either writes, so neither has seen the other's values when it
  // closes.
  ASSERT_TRUE(a.OpenKey(kKey, true));
  ASSERT_TRUE(b.OpenKey(kKey, true));
  a.WriteInteger("FromA", 1);
  a.WriteInteger("Both", 1);
  b.WriteInteger("FromB", 2);
  b.WriteInteger("Both", 2);
  ASSERT_TRUE(b.CloseKey());
  ASSERT_TRUE(a.CloseKey());  // closes last: its value of Both wins
  // Each close applies only its own changes to the file as it is at that moment. The first close
  // adds FromB and Both; the second replaces Both where it stands and appends FromA. Old and the
  // other section are untouched by either.
  EXPECT_EQ(sandbox.Text(),
            "; Chromlet settings\n"
            "\n[Software\\Other]\nKeep=\"yes\"\n"
            "\n[Software\\Chromlet]\nOld=dword:00000007\nFromB=dword:00000002\n"
            "Both=dword:00000001\nFromA=dword:00000001\n");
}

TEST(SettingsStore, LinesThatAreNoSettingsAreLeftOutAndTheRestRead) {
  SettingsSandbox sandbox;
  // One line of a hand edit gone wrong: the rest is read.
  const std::string broken = "[Software\\Chromlet]\nA=dword:1\nno setting\nB=\"b\"\n[Software\\Other]\nC=dword:3\n";
  sandbox.SetText(broken);
  Reports().clear();
  SetSettingsStoreReportProc(&CaptureReport);
  {
    TSettingsStore store;
    ASSERT_TRUE(store.OpenKey(kKey, false));
    EXPECT_EQ(store.ReadInteger("A"), 1);
    EXPECT_EQ(store.ReadString("B"), "b");
    EXPECT_TRUE(Reports().empty()) << "reading tells nothing; the close that leaves lines out does";
    // Without a change the close would not rewrite the file, and nothing would be reported or kept
    // aside.
    store.WriteInteger("D", 4);
    ASSERT_TRUE(store.CloseKey()) << store.LastError();
  }
  {
    TSettingsStore store;  // the file is whole now: nothing more to report
    ASSERT_TRUE(store.OpenKey("Software\\Other", false));
    EXPECT_EQ(store.ReadInteger("C"), 3);
    store.WriteInteger("E", 5);
    ASSERT_TRUE(store.CloseKey()) << store.LastError();
  }
  SetSettingsStoreReportProc(nullptr);
  const std::string kept = sandbox.Text();

  std::ifstream bad(sandbox.File() + ".bad", std::ios::binary);
  // The copy has to match byte for byte, since it is the only place where the dropped line
  // survives.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(bad), {}), broken);
  // A and C keep their short form dword:1 and dword:3. Entries that were not written are copied as
  // they stand, not put into the eight-digit form.
  EXPECT_EQ(sandbox.Text(),
            "; Chromlet settings\n\n[Software\\Chromlet]\nA=dword:1\nB=\"b\"\nD=dword:00000004\n"
            "\n[Software\\Other]\nC=dword:3\nE=dword:00000005\n");
  // Two sessions saved the file but only the first met a bad line.
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0], "The settings file " + sandbox.File() +
                              " has a line that could not be read (line 3); it is left out, "
                              "the other settings are kept, and the file as it was is kept as " +
                              sandbox.File() + ".bad.");

  // Bad lines now stand first and last, around valid content. The report gives their number and
  // the position of the first, counted from 1.
  sandbox.SetText("junk\n" + kept + "more junk\n");
  SetSettingsStoreReportProc(&CaptureReport);
  {
    TSettingsStore store;
    ASSERT_TRUE(store.OpenKey(kKey, true));
    store.WriteInteger("F", 6);
    ASSERT_TRUE(store.CloseKey()) << store.LastError();
  }
  SetSettingsStoreReportProc(nullptr);
  // The list was not cleared in between, so this is the earlier report plus one.
  ASSERT_EQ(Reports().size(), 2u);
  EXPECT_EQ(Reports()[1], "The settings file " + sandbox.File() +
                              " has 2 lines that could not be read (the first is line 1); they are left out, "
                              "the other settings are kept, and the file as it was is kept as " +
                              sandbox.File() + ".bad.");
}

TEST(SettingsStore, OversizedFileIsKeptAsBad) {
  SettingsSandbox sandbox;
  // The semicolons alone reach the size limit, and the lines before them push the file over it.
  // The size decides, although the text itself would parse.
  const std::string huge =
      "[Software\\Chromlet]\nA=dword:1\n" + std::string(settings_internal::kMaxStoreBytes, ';');
  sandbox.SetText(huge);
  Reports().clear();
  SetSettingsStoreReportProc(&CaptureReport);
  TSettingsStore store;
  EXPECT_FALSE(store.OpenKey(kKey, false)) << "a file too large to be settings reads as an empty store";
  EXPECT_EQ(store.LastError(), "");
  // Creating the key works on the empty store. A is not carried over; it remains only in the file
  // kept aside.
  ASSERT_TRUE(store.OpenKey(kKey, true));
  store.WriteInteger("B", 2);
  ASSERT_TRUE(store.CloseKey()) << store.LastError();
  SetSettingsStoreReportProc(nullptr);
  EXPECT_EQ(fs::file_size(sandbox.File() + ".bad"), huge.size());
  EXPECT_EQ(sandbox.Text(), "; Chromlet settings\n\n[Software\\Chromlet]\nB=dword:00000002\n");
  // The file was opened twice and saved once, yet there is a single report.
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0], "The settings file " + sandbox.File() +
                              " could not be read; it is kept as " + sandbox.File() +
                              ".bad and the settings start afresh.");
}

TEST(SettingsStore, ValuesTooLargeForTheFileAreRefusedAndTheFileStaysReadable) {
  SettingsSandbox sandbox;
  // The limit covers name and stored text together, quotes included.
  constexpr size_t kLimit = settings_internal::kMaxValueBytes;
  {
    TSettingsStore store;
    ASSERT_TRUE(store.OpenKey(kKey, true));
    store.WriteInteger("Before", 1);
    store.WriteString("Name", "kept");
    ASSERT_TRUE(store.CloseKey()) << store.LastError();
  }
  Reports().clear();
  SetSettingsStoreReportProc(&CaptureReport);
  {
    TSettingsStore store;
    ASSERT_TRUE(store.OpenKey(kKey, true));
    store.WriteInteger("Later", 2);
    // 17 · 1048576 = 17825792 characters, plus 4 for the name and 2 for the quotes, give the
    // 17825798 of the message.
    EXPECT_FALSE(store.WriteString("Huge", std::string(17u << 20, 'v')));
    const std::string refused = "The settings value Huge is not written: it takes 17825798 bytes, more than a "
                                "settings value may (1048576)";
    EXPECT_EQ(store.LastError(), refused);
    EXPECT_FALSE(store.ValueExists("Huge"));
    // Name and quoted text at the limit are written; a byte more is not.
    EXPECT_TRUE(store.WriteString("Edge", std::string(kLimit - 4 - 2, 'e')));
    EXPECT_FALSE(store.WriteString("Edge2", std::string(kLimit - 4 - 2, 'e')));
    // A refused value does not spoil the session: Later and Edge are still saved.
    ASSERT_TRUE(store.CloseKey()) << store.LastError();
    // One report each for Huge and Edge2.
    ASSERT_EQ(Reports().size(), 2u);
    EXPECT_EQ(Reports()[0], refused);
  }
  {
    // Values each within their limit, together more than a file may hold: the close writes
    // none of them and says so.
    Reports().clear();
    TSettingsStore store;
    ASSERT_TRUE(store.OpenKey(kKey, true));
    // 17 · 1048476 = 17824092 characters, more than the 16777216 a file may hold, even before
    // names and the values already stored.
    for (int i = 0; i < 17; ++i)
      ASSERT_TRUE(store.WriteString("Big" + std::to_string(i), std::string(kLimit - 100, 'b')));
    EXPECT_FALSE(store.CloseKey());
    EXPECT_NE(store.LastError().find("more than a settings file may hold (16777216); nothing is written"),
              std::string::npos)
        << store.LastError();
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0], store.LastError());
  }
  SetSettingsStoreReportProc(nullptr);

  // A new store reads what the file holds: the second session's values are there and nothing of
  // the third.
  TSettingsStore store;
  ASSERT_TRUE(store.OpenKey(kKey, false));
  EXPECT_EQ(store.ReadInteger("Before"), 1);
  EXPECT_EQ(store.ReadString("Name"), "kept");
  EXPECT_EQ(store.ReadInteger("Later"), 2);
  EXPECT_EQ(store.ReadString("Edge")->size(), kLimit - 6);
  EXPECT_FALSE(store.ValueExists("Big0"));
  EXPECT_LE(fs::file_size(sandbox.File()), settings_internal::kMaxStoreBytes);
  EXPECT_FALSE(fs::exists(sandbox.File() + ".bad"));
}

TEST(SettingsStore, FailuresReturnFalseWithTheReason) {
  {
    SettingsSandbox sandbox;
    // An ordinary file where the config folder should be, so no folder can be created beneath it.
    const std::string blocker = sandbox.Root() + "/file";
    std::ofstream(blocker) << "x";
    ::setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    TSettingsStore store;
    EXPECT_FALSE(store.OpenKey(kKey, true));
    EXPECT_EQ(store.LastError(), blocker + "/Chromlet/settings.ini: Not a directory");
  }
  {
    SettingsSandbox sandbox;
    // Here the settings file's own name is taken by a folder.
    fs::create_directories(sandbox.File());
    TSettingsStore store;
    EXPECT_FALSE(store.OpenKey(kKey, true));
    EXPECT_EQ(store.LastError(), sandbox.File() + ": not a regular file");
  }
  {
    SettingsSandbox sandbox;
    sandbox.SetText("[Software\\Chromlet]\nA=dword:00000001\n");
    TSettingsStore store;
    ASSERT_TRUE(store.OpenKey(kKey, true));
    store.WriteInteger("A", 2);
    // The new text is first written to this name, so a folder there stops the save before the
    // settings file is touched.
    fs::create_directories(sandbox.File() + ".tmp");  // the temporary file cannot be made
    EXPECT_FALSE(store.CloseKey());
    EXPECT_EQ(store.LastError(), sandbox.File() + ".tmp: Is a directory");
    EXPECT_EQ(sandbox.Text(), "[Software\\Chromlet]\nA=dword:00000001\n");
    // The key is closed even though saving failed, so the caller must open it again before going
    // on.
    EXPECT_FALSE(store.HasCurrentKey());
  }
}

TEST(SettingsStore, LivesInTheXdgConfigFolderWithPrivateModes) {
  SettingsSandbox sandbox;
  // Copied into a string because the pointer from getenv may become invalid with the next setenv.
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", "/home/someone", 1);
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
  // A relative XDG_CONFIG_HOME is ignored, as if it were unset, and the path falls back to .config
  // below HOME.
  EXPECT_EQ(SettingsStoreFolder(), "/home/someone/.config/Chromlet/");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(SettingsStoreFileName(), "/home/someone/.config/Chromlet/settings.ini");
  ::setenv("HOME", savedHome.c_str(), 1);

  // Neither deep nor config exists yet, so the store has to create the whole chain of folders.
  const std::string config = sandbox.Root() + "/deep/config";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  EXPECT_EQ(SettingsStoreFileName(), config + "/Chromlet/settings.ini");
  // With an empty mask the modes checked below are those the store asks for itself, not ones
  // narrowed by the user's umask.
  const mode_t savedMask = ::umask(0);
  {
    TSettingsStore store;
    ASSERT_TRUE(store.OpenKey(kKey, true));
    store.WriteString("Secret", "x");
    ASSERT_TRUE(store.CloseKey()) << store.LastError();
  }
  ::umask(savedMask);
  struct stat info {};
  ASSERT_EQ(::stat((config + "/Chromlet").c_str(), &info), 0);
  // The bit mask removes the file type from st_mode and leaves the permissions with the set-id and
  // sticky bits.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat(config.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat((config + "/Chromlet/settings.ini").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// Each child writes its values one key session at a time, so the writers interleave. After
// each close that succeeded, confirmed (when given) counts the values written.
[[noreturn]] void WriteValues(const std::string& prefix, int count, std::atomic<int>* confirmed = nullptr) {
  for (int i = 0; i < count; ++i) {
    TSettingsStore store;
    // The calls are chained, so the first failure ends the child with status 1. The child leaves
    // through _exit, which skips the exit handlers and buffered output inherited from the test
    // program.
    if (!store.OpenKey(kKey, true) || !store.WriteInteger(prefix + std::to_string(i), i) ||
        !store.CloseKey())
      ::_exit(1);
    // Counted only after the close has succeeded. A count of i + 1 promises that values 0 to i are
    // in the file.
    if (confirmed != nullptr) confirmed->store(i + 1);
  }
  ::_exit(0);
}

TEST(SettingsStore, TwoProcessesLoseNothingOfEachOther) {
  SettingsSandbox sandbox;
  constexpr int kCount = 500;
  std::vector<pid_t> children;
  for (const char* prefix : {"First", "Second"}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // WriteValues does not return, so the child cannot reach the loop and fork children of its
    // own.
    if (pid == 0) WriteValues(prefix, kCount);
    children.push_back(pid);
  }
  // An exit status of 0 shows that no open, write or close failed while both were competing for
  // the file.
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  TSettingsStore store;
  ASSERT_TRUE(store.OpenKey(kKey, false));
  int found = 0;
  // An absent value compares unequal to i and is not counted, so lost and wrong values both lower
  // the sum.
  for (const char* prefix : {"First", "Second"})
    for (int i = 0; i < kCount; ++i)
      found += store.ReadInteger(prefix + std::to_string(i)) == i ? 1 : 0;
  EXPECT_EQ(found, 2 * kCount);
}

TEST(SettingsStore, WritersKilledMidWayLoseNothingConfirmed) {
  SettingsSandbox sandbox;
  constexpr int kEarlier = 200;
  {
    TSettingsStore store;
    ASSERT_TRUE(store.OpenKey(kKey, true));
    // These are written before any writer starts and must survive all the later rewrites of the
    // file.
    for (int i = 0; i < kEarlier; ++i) store.WriteInteger("Earlier" + std::to_string(i), i);
    ASSERT_TRUE(store.CloseKey()) << store.LastError();
  }
  // What each writer has seen closed, shared with the children.
  constexpr int kWriters = 3 + 3 * 30;
  // Shared memory is needed because fork gives a child only a copy of ordinary memory. The counts
  // must also remain readable after a writer has been killed.
  void* shared = ::mmap(nullptr, sizeof(std::atomic<int>) * kWriters, PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* confirmed = new (shared) std::atomic<int>[kWriters];
  std::mt19937 random(7);
  const auto spawn = [confirmed](int n) {
    const pid_t pid = ::fork();
    // The count is so large that a writer ends by being killed, not by finishing.
    if (pid == 0) WriteValues("Writer" + std::to_string(n) + "_", 1 << 30, &confirmed[n]);
    return pid;
  };
  std::vector<pid_t> writers;
  for (int n = 0; n < 3; ++n) writers.push_back(spawn(n));
  for (int round = 0; round < 30; ++round) {
    // Long enough for several closes (each syncs the file and the folder), short enough that
    // most kills land inside one.
    std::this_thread::sleep_for(std::chrono::microseconds(10000 + random() % 50000));
    const size_t victim = random() % writers.size();
    ::kill(writers[victim], SIGKILL);
    ::waitpid(writers[victim], nullptr, 0);
    // Each replacement gets a new number and thus its own counter and name prefix. The highest is
    // 2 + 3 · 30 = 92, the last of the 93 slots. The old writer was already waited for, so it can
    // no longer write.
    writers[victim] = spawn(static_cast<int>(victim) + 3 * (round + 1));
  }
  for (const pid_t pid : writers) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }

  {
    TSettingsStore store;
    ASSERT_TRUE(store.OpenKey(kKey, false));
    int missing = 0;
    for (int i = 0; i < kEarlier; ++i) missing += store.ReadInteger("Earlier" + std::to_string(i)) == i ? 0 : 1;
    int confirmedValues = 0;
    for (int n = 0; n < kWriters; ++n) {
      // A writer killed between its close and the counting leaves one value more in the file than
      // counted. Only values below the count are therefore required, and extra ones are no error.
      const int count = confirmed[n].load();
      confirmedValues += count;
      for (int i = 0; i < count; ++i)
        missing += store.ReadInteger("Writer" + std::to_string(n) + "_" + std::to_string(i)) == i ? 0 : 1;
    }
    EXPECT_EQ(missing, 0);
    // If no writer had completed a close, the check above would pass without having tested
    // anything.
    EXPECT_GT(confirmedValues, 0);
    RecordProperty("ConfirmedValues", confirmedValues);
  }
  ::munmap(shared, sizeof(std::atomic<int>) * kWriters);

  // The file is also parsed directly, because the store would quietly leave out damaged lines. No
  // skipped line and a decodable number in each entry show that no half-written text ended up in
  // the file.
  settings_internal::TIniDocument document;
  const std::string text = sandbox.Text();
  ASSERT_FALSE(text.empty());
  settings_internal::TIniSkipped skipped;
  ASSERT_TRUE(settings_internal::ParseIni(text, document, &skipped));
  EXPECT_EQ(skipped.Count, 0u);
  ASSERT_EQ(document.Sections.size(), 1u);
  EXPECT_GT(document.Sections[0].Entries.size(), 0u);
  for (const auto& entry : document.Sections[0].Entries)
    EXPECT_TRUE(settings_internal::DecodeDWord(entry.Value)) << entry.Name;
  EXPECT_FALSE(fs::exists(sandbox.File() + ".bad"));
  if (HaveCrudini()) {
    // Without a section argument crudini lists the section names.
    const ToolRun sections = RunTool({"crudini", "--get", sandbox.File()});
    EXPECT_EQ(sections.Status, 0);
    EXPECT_EQ(sections.Output, "Software\\Chromlet\n");
  }
  // A killed writer's lock is gone with it.
  TSettingsStore store;
  ASSERT_TRUE(store.OpenKey(kKey, true));
  store.WriteInteger("After", 1);
  EXPECT_TRUE(store.CloseKey());
}

TEST(SettingsStore, CrudiniReadsAndWritesTheSameFile) {
  if (!HaveCrudini()) GTEST_SKIP() << "crudini missing";
  SettingsSandbox sandbox;
  {
    TSettingsStore store;
    ASSERT_TRUE(store.OpenKey(kKey, true));
    store.WriteInteger("WindowLeft", 1120);
    store.WriteString("RecentFileImages1", "/photos/\xC3\x9Cn\xC3\xAF \"one\".png");
    store.WriteFloat("Position", 0.25);
    ASSERT_TRUE(store.CloseKey());
  }
  // crudini returns the stored form as it stands in the file, with type prefix, quotes and
  // escapes, so the expected texts are raw values.
  const auto get = [&](const std::string& name) {
    return RunTool({"crudini", "--get", sandbox.File(), "Software\\Chromlet", name});
  };
  EXPECT_EQ(get("WindowLeft").Output, "dword:00000460\n");
  EXPECT_EQ(get("RecentFileImages1").Output, "\"/photos/\xC3\x9Cn\xC3\xAF \\\"one\\\".png\"\n");
  // 0.25 is 0x3FD0000000000000, lowest byte first.
  EXPECT_EQ(get("Position").Output, "hex:00,00,00,00,00,00,d0,3f\n");

  ASSERT_EQ(RunTool({"crudini", "--set", sandbox.File(), "Software\\Chromlet", "WindowTop",
                     "dword:00000010"})
                .Status,
            0);
  // The value set by crudini reads as 0x10 = 16, and the earlier ones must have survived its
  // rewrite of the file.
  TSettingsStore store;
  ASSERT_TRUE(store.OpenKey(kKey, false));
  EXPECT_EQ(store.ReadInteger("WindowTop"), 16);
  EXPECT_EQ(store.ReadInteger("WindowLeft"), 1120);
  EXPECT_EQ(store.ReadFloat("Position"), 0.25);
}

TEST(SettingsIni, LeavesOutWhatIsNoSettingAndReadsTheRest) {
  // Lines are counted from 1, so a firstLine of 0 means that nothing was skipped.
  struct Case {
    const char* name;
    std::string text;
    size_t skipped;
    size_t firstLine;
    std::string formatted;  // the document read, as written again
  };
  const std::string header = "; Chromlet settings\n";
  // An unclosed header takes its values with it: [K and the two lines after it count as 3, since
  // those values would otherwise land in section J. Reading resumes at the next valid header.
  // Comments and blank lines are not counted as skipped, and they do not reappear in the formatted
  // text.
  const Case cases[] = {
      {"empty", "", 0, 0, header},
      {"comments and blanks", "; a\n# b\n\n   \n", 0, 0, header},
      {"no final line break", "[K]\nA=dword:1", 0, 0, header + "\n[K]\nA=dword:1\n"},
      {"empty section", "[]\n", 0, 0, header + "\n[]\n"},
      {"value before a section", "A=dword:1\n[K]\nB=dword:2\n", 1, 1, header + "\n[K]\nB=dword:2\n"},
      {"unclosed header, its values with it", "[J]\nA=dword:1\n[K\nB=dword:2\nC=dword:3\n[L]\nD=dword:4\n", 3, 3,
       header + "\n[J]\nA=dword:1\n\n[L]\nD=dword:4\n"},
      {"line without equals", "[K]\nA dword:1\nB=dword:2\n", 1, 2, header + "\n[K]\nB=dword:2\n"},
      {"quoted name without equals", "[K]\n\"A\" dword:1\n", 1, 2, header + "\n[K]\n"},
      {"unclosed quoted name", "[K]\n\"A=dword:1\nB=\"x\"\n", 1, 2, header + "\n[K]\nB=\"x\"\n"},
      {"control character in a header", "[K\x01]\nA=dword:1\n", 2, 1, header},
      {"a registry export's first line", "Windows Registry Editor Version 5.00\n\n[K]\nA=dword:1\n", 1, 1,
       header + "\n[K]\nA=dword:1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings_internal::TIniDocument document;
    settings_internal::TIniSkipped skipped;
    ASSERT_TRUE(settings_internal::ParseIni(c.text, document, &skipped));
    EXPECT_EQ(skipped.Count, c.skipped);
    EXPECT_EQ(skipped.FirstLine, c.firstLine);
    EXPECT_EQ(settings_internal::FormatIni(document), c.formatted);
  }
  settings_internal::TIniDocument document;
  const std::string oversized = "[K]\n" + std::string(settings_internal::kMaxStoreBytes, ';');
  // The argument for skipped lines may be omitted. Oversized text is the case where parsing fails
  // as a whole, and it leaves the document empty.
  EXPECT_FALSE(settings_internal::ParseIni(oversized, document));
  EXPECT_TRUE(document.Sections.empty());
}

TEST(SettingsIni, RepeatedSectionsAndNamesMerge) {
  settings_internal::TIniDocument document;
  ASSERT_TRUE(settings_internal::ParseIni(
      "[K]\nA=dword:1\nB=dword:2\n[L]\nC=dword:3\n[k]\na=dword:4\n", document));
  // Section [k] continues [K] in spite of [L] between them. Its a replaces A in the first
  // position, with the later spelling and value.
  EXPECT_EQ(settings_internal::FormatIni(document),
            "; Chromlet settings\n\n[K]\na=dword:4\nB=dword:2\n\n[L]\nC=dword:3\n");
}

}  // namespace
}  // namespace chromlet
