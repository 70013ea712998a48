// The message channels and the logs: console procedure, hook, show-once, the thread-safe box
// with its pending buffer, the silenceable error box, the debug log and the log files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "core/DebugLog.h"
#include "core/DebugShowMessage.h"
#include "core/LogFile.h"
#include "core/MiscPortable.h"
#include "core/ShowErrorMessage.h"
#include "core/ShowMessageUniversal.h"
#include "core/UniversalMessage.h"
#include "platform/MainThread.h"
#include "platform/Translation.h"
#include "tests/core/TempFolder.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/TranslationCatalogue.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using testing::TempFolder;

// Splits at line feeds and drops one carriage return per line, so CRLF and LF files read alike. A
// file that cannot be opened gives an empty list, which the size checks in the tests then catch.
std::vector<std::string> ReadLines(const std::string& fileName) {
  std::vector<std::string> lines;
  std::ifstream in(fileName, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Points TEMP at a fresh folder, switches debug logging on with a program name, and puts
// everything back afterwards.
class DebugLogEnvironment {
 public:
  // Saves the old state before changing it. The TEMP text is copied into savedTemp_ because the
  // pointer from getenv need not survive the setenv that follows. The nesting level is global, so
  // it is reset here to make the first line of a test start without indentation.
  DebugLogEnvironment() {
    const char* temp = std::getenv("TEMP");
    hadTemp_ = temp != nullptr;
    if (hadTemp_) savedTemp_ = temp;
    setenv("TEMP", folder_.Path().c_str(), 1);
    savedMode_ = DebugMode;
    DebugMode = true;
    SetDebugLogProgramName("Chromlet Test");
    ResetDebugLogNestingLevel();
  }
  // Runs while folder_ still exists, so TEMP no longer points at the folder when the member is
  // destroyed. A TEMP that was unset before is unset again rather than left as an empty variable.
  ~DebugLogEnvironment() {
    if (hadTemp_) setenv("TEMP", savedTemp_.c_str(), 1);
    else unsetenv("TEMP");
    DebugMode = savedMode_;
    SetDebugLogProgramName("");
    ResetDebugLogNestingLevel();
  }
  // The log name is built from the program name without its space: "Chromlet Test" gives
  // ChromletTest_debug.log.
  std::string LogFile() const { return folder_.File("ChromletTest_debug.log"); }
  const TempFolder& Folder() const { return folder_; }

 private:
  TempFolder folder_;
  bool hadTemp_ = false;
  std::string savedTemp_;
  bool savedMode_ = false;
};

// Strips "yyyy-mm-dd hh:nn:ss.zzz " after checking its shape.
std::string AfterTimestamp(const std::string& line) {
  EXPECT_GE(line.size(), 24u) << line;
  // The expectation above does not stop the function, and substr(24) would throw on a shorter
  // line, so such a line ends here with an empty result.
  if (line.size() < 24) return {};
  const std::string stamp = line.substr(0, 24);
  for (size_t i = 0; i < 23; ++i) {
    const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
    // '0' stands for "a digit belongs here"; every other value is the literal separator. Positions
    // 4 and 7 want a dash, 10 a blank, 13 and 16 a colon, 19 a point. The closing blank at 23 is
    // checked after the loop.
    const char expected = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : i == 19 ? '.' : '0';
    if (expected == '0') EXPECT_TRUE(digit) << line;
    else EXPECT_EQ(stamp[i], expected) << line;
  }
  EXPECT_EQ(stamp[23], ' ');
  return line.substr(24);
}

// A +1 line is written at the current level and raises it for the next line; a -1 line lowers the
// level first. So A stands at level 0, B is indented by three blanks, and C is back at the margin.
// [M] marks the main thread and [s] any other.
TEST(DebugLog, LineFormatNestingAndThreadMark) {
  DebugLogEnvironment env;
  MessageCapture capture;
  EXPECT_EQ(DebugLogFileName(), env.LogFile());
  DebugLogAdd("A", +1);
  DebugLogAdd("B", 0);
  DebugLogAdd("C", -1);
  DebugLogAdd("D", 0);
  std::thread worker([] {
    DebugLogAdd("worker open", +1);
    DebugLogAdd("worker inside", 0);
    DebugLogAdd("worker close", -1);
  });
  // Joined before the main thread logs again, so the order of the lines in the file is fixed.
  worker.join();
  // The level goes to -1 here. The next line is still written at -1 and raises it to 0, which is
  // why neither of the last two lines is indented.
  DebugLogAdd("close more", -1);  // below zero: no indentation, keeps counting
  DebugLogAdd("still below", +1);
  DebugLogAdd("back at zero", 0);
  const auto lines = ReadLines(env.LogFile());
  const std::vector<std::string> want = {
      "[M] A",           "[M]    B",           "[M] C",           "[M] D",
      "[s] worker open", "[s]    worker inside", "[s] worker close", "[M] close more",
      "[M] still below", "[M] back at zero"};
  ASSERT_EQ(lines.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(AfterTimestamp(lines[i]), want[i]);
  EXPECT_TRUE(capture.Texts().empty());
  // The raw bytes are read as well, because ReadLines hides whether a line ended in CRLF.
  std::string raw;
  ASSERT_TRUE(LoadFileToString(env.LogFile(), raw));
  EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n");
}

TEST(DebugLog, ProgramNameUnsetReportsWithoutLooping) {
  DebugLogEnvironment env;
  // Clears the name that the environment object has just set.
  SetDebugLogProgramName("");
  MessageCapture capture;
  DebugLogAdd("first", 0);
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"DebugLogAdd - Program name not set for first"});
  // With the thread-safe box installed the report would echo back into the log: it must stop.
  ShowMessageProc = &ShowMessageThreadSafe;
  const TMessageBoxProc savedBox = MessageBoxProc;
  // Static because a lambda that becomes a plain function pointer cannot capture locals. It
  // outlives the test body, hence the clear.
  static std::vector<std::string> boxes;
  boxes.clear();
  MessageBoxProc = +[](const std::string&, const std::string& text) { boxes.push_back(text); };
  DebugLogAdd("second", 0);
  MessageBoxProc = savedBox;
  // Exactly one box: ShowMessageThreadSafe logs what it shows, that log call finds the name unset
  // again, and the second report must not open another box.
  EXPECT_EQ(boxes, std::vector<std::string>{"DebugLogAdd - Program name not set for second"});
  EXPECT_FALSE(FileExistsW(env.LogFile()));
}

// When the line cannot be written the level stays put as well: the +1 leaves it at 0.
TEST(DebugLog, MissingTempFolderWritesNothing) {
  DebugLogEnvironment env;
  setenv("TEMP", env.Folder().File("absent").c_str(), 1);
  DebugLogAdd("x", +1);
  EXPECT_EQ(DebugLogNestingLevel(), 0);
  EXPECT_FALSE(DirectoryExistsW(env.Folder().File("absent")));
}

// The translation call logs every lookup and language switch to dgettext.log in TEMP, and
// only while debug logging is on.
TEST(DebugLog, TranslationLookupsOnlyInDebugMode) {
  DebugLogEnvironment env;
  const std::string log = env.Folder().File("dgettext.log");
  EXPECT_EQ(TranslationLogFileName(), log);
  DebugMode = false;
  EXPECT_EQ(_("After"), "After");
  EXPECT_FALSE(FileExistsW(log));
  DebugMode = true;
  EXPECT_EQ(_("After"), "After");
  // Lists the expected lines in call order. The first lookup, made with debug mode off, has no
  // entry.
  std::vector<std::string> want{"EN: \"After\""};
  // Compiling a catalogue needs msgfmt. Without it only the English lookup is checked.
  if (testing::HaveMsgfmt()) {
    const std::string locale = env.Folder().File("locale");
    // The catalogue text holds the line break as a backslash and an n, the lookup below uses a
    // real line break, and the log writes it escaped again so that each entry stays on one line.
    ASSERT_TRUE(testing::CompileCatalogue(locale, "fr", {{"After", "Apr\u00e8s"}, {"Two\\nlines", "Deux\\nlignes"}}));
    testing::TranslationFolderGuard guard(locale);
    UseLanguage("FR");
    EXPECT_EQ(_("After"), "Apr\u00e8s");
    EXPECT_EQ(_("Two\nlines"), "Deux\nlignes");
    EXPECT_EQ(_("Before"), "Before");
    // The lookup still translates while logging is off; it just adds no line.
    DebugMode = false;
    EXPECT_EQ(_("After"), "Apr\u00e8s");
    // Must be on again before guard leaves its scope, because the switch back to English happens
    // there and is the last line expected.
    DebugMode = true;
    want.insert(want.end(), {"UseLanguage FR: catalogue " + locale + "/fr/LC_MESSAGES/chromlet.mo",
                             "FR: \"After\" -> \"Apr\u00e8s\"", "FR: \"Two\\nlines\" -> \"Deux\\nlignes\"",
                             "FR: \"Before\" (not translated)", "UseLanguage EN: English texts"});
  }
  const auto lines = ReadLines(log);
  ASSERT_EQ(lines.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(AfterTimestamp(lines[i]), want[i]);
  EXPECT_FALSE(FileExistsW(env.LogFile())) << "the debug log itself is not written by lookups";
}

// The word or file name counts only among the first three parameters: Debug.TXT at index 3
// switches logging on, DEBUG at index 4 does not. The whole name has to match, so "debugging" is
// ignored.
TEST(DebugLog, CommandLineSwitch) {
  struct Case { std::vector<std::string> params; bool on; };
  const Case cases[] = {
      {{"prog", "a", "debug"}, true},
      {{"prog", "a", "b", "/home/u/Debug.TXT"}, true},
      {{"prog", "C:\\x\\debug.txt"}, true},
      {{"prog", "a", "b", "c", "DEBUG"}, false},
      {{"prog", "debugging"}, false},
      {{"prog"}, false},
  };
  for (const auto& c : cases) {
    // Each list holds at least the program name, so back() is valid.
    SCOPED_TRACE(c.params.back());
    EXPECT_EQ(CommandLineAsksForDebug(c.params), c.on);
  }
}

TEST(Messages, ShowMessageOnceIsCaseSensitive) {
  MessageCapture capture;
  ShowMessageOnce("once only text 1");
  ShowMessageOnce("once only text 1");
  ShowMessageOnce("ONCE only text 1");
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"once only text 1", "ONCE only text 1"}));
}

// A collector keeps this thread's texts, innermost first, and lets another thread's through.
TEST(Messages, CollectorKeepsOnlyThisThreadsTexts) {
  // Installed before the collectors, so it receives what they let through and what comes after
  // they are gone.
  MessageCapture capture;
  {
    TReportCollector outer;
    ShowMessageProc("outer 1");
    {
      TReportCollector inner;
      ShowMessage("inner 1");
      std::thread([] { ShowMessageProc("other thread"); }).join();
      EXPECT_EQ(inner.Texts(), std::vector<std::string>{"inner 1"});
    }
    ShowErrorAccumulated("outer 2");
    // Only the count is checked for the second text, since ShowErrorAccumulated puts line breaks
    // in front of what it is given.
    EXPECT_EQ(outer.Texts().size(), 2u);
    EXPECT_EQ(outer.Texts()[0], "outer 1");
  }
  ShowMessageProc("after");
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"other thread", "after"}));
}

TEST(Messages, HookIsSilentUntilInstalled) {
  // With no hook installed the call does nothing.
  CallMessageHook("nobody hears this");
  static std::string heard;
  UniversalMessageHook = +[](const std::string& t) { heard = t; };
  CallMessageHook("hello");
  UniversalMessageHook = nullptr;
  EXPECT_EQ(heard, "hello");
}

// Puts a recorder in place of the real box, so that tests can read what would have been shown. The
// box list, MessageBoxProc and the pending buffer are shared by the whole process; they are reset
// around each test so that no text leaks into the next.
class ThreadSafeBox : public ::testing::Test {
 protected:
  void SetUp() override {
    savedBox_ = MessageBoxProc;
    Boxes().clear();
    MessageBoxProc = &Record;
    ClearPendingMessages();
  }
  void TearDown() override {
    MessageBoxProc = savedBox_;
    ClearPendingMessages();
  }
  // A function static, because Record is installed as a plain function pointer and has no fixture
  // object to write to.
  static std::vector<std::string>& Boxes() {
    static std::vector<std::string> boxes;
    return boxes;
  }
  static void Record(const std::string& caption, const std::string& text) {
    EXPECT_EQ(caption, "Message");
    // Recorded before the nested call, so the list size numbers the next text: after nest0 the
    // size is 1 and the call shows nest1. The limit of 10 ends the recursion even if the box's own
    // limit fails.
    Boxes().push_back(text);
    // Nested: a box that, while open, reports again (as a modal loop may).
    if (text.rfind("nest", 0) == 0 && Boxes().size() < 10) ShowMessageThreadSafe("nest" + std::to_string(Boxes().size()));
  }
  TMessageBoxProc savedBox_ = nullptr;
};

TEST_F(ThreadSafeBox, AtMostFiveNestedBoxesAndEveryOneLogged) {
  DebugLogEnvironment env;
  MessageCapture capture;
  ShowMessageProc = &ShowMessageThreadSafe;
  ShowMessageThreadSafe("nest0");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"nest0", "nest1", "nest2", "nest3", "nest4"}));
  const auto lines = ReadLines(env.LogFile());
  // Six log lines against five boxes: the fifth box, nest4, still reports nest5, which is logged
  // but not shown, and the recursion ends there.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(AfterTimestamp(lines[5]), "[M] ShowMessage: nest5");
}

// A stand-in for the toolkit's queued call: the test's own thread runs what workers hand over.
struct FakeMainLoop {
  static std::mutex& Lock() {
    static std::mutex m;
    return m;
  }
  static std::condition_variable& Signal() {
    static std::condition_variable cv;
    return cv;
  }
  // Points at the caller's own function object, valid only while Runner waits. Null means that no
  // call is pending.
  static inline const std::function<void()>* job = nullptr;
  static void Runner(const std::function<void()>& call) {
    std::unique_lock<std::mutex> hold(Lock());
    job = &call;
    Signal().notify_all();
    // Blocks the worker until its call has run. Returning earlier would leave job pointing at an
    // object the caller may destroy.
    Signal().wait(hold, [] { return job == nullptr; });
  }
  // Runs handed-over calls until the flag is set.
  static void Serve(const std::atomic<bool>& finished) {
    std::unique_lock<std::mutex> hold(Lock());
    while (!finished) {
      if (job != nullptr) {
        const auto* call = job;
        // The lock is released during the call, so the box does not run with it held. job stays
        // set meanwhile, which keeps Runner waiting.
        hold.unlock();
        (*call)();
        hold.lock();
        job = nullptr;
        Signal().notify_all();
      } else {
        // The flag is set without a signal, so the wait times out every 5 ms to look at it again.
        Signal().wait_for(hold, std::chrono::milliseconds(5));
      }
    }
  }
};

TEST_F(ThreadSafeBox, WorkerTextIsShownOnMainThreadOnceAndBufferEmpties) {
  MessageCapture capture;
  ShowMessageProc = &ShowMessageThreadSafe;
  InstallMainThreadRunner(&FakeMainLoop::Runner);
  static std::vector<bool> onMain;
  onMain.clear();
  MessageBoxProc = +[](const std::string&, const std::string& text) {
    onMain.push_back(IsMainThread());
    Boxes().push_back(text);
  };
  std::atomic<bool> finished{false};
  std::thread worker([&finished] {
    ShowMessageThreadSafe("from worker 1");
    ShowMessageThreadSafe("from worker 2");
    finished = true;
  });
  // Serving has to come before the join: the worker sits in Runner until its call is done, and
  // joining first would block both threads for good.
  FakeMainLoop::Serve(finished);
  worker.join();
  InstallMainThreadRunner(nullptr);
  // Worker texts arrive with a line break in front. The second box does not repeat the first text,
  // so the pending buffer was emptied in between.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"\nfrom worker 1", "\nfrom worker 2"}));
  EXPECT_EQ(onMain, (std::vector<bool>{true, true}));
  EXPECT_EQ(PendingMessagesForTest(), "");
}

// With no runner to hand the text over, it still reaches the box, with the same leading line
// break.
TEST_F(ThreadSafeBox, WithoutRunnerWorkerTextGoesToTheBoxDirectly) {
  std::thread([] { ShowMessageThreadSafe("plain worker"); }).join();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"\nplain worker"});
}

TEST_F(ThreadSafeBox, AccumulatedErrorsShowEachTextOnce) {
  MessageCapture capture;
  ShowErrorAccumulated("a");
  ShowErrorAccumulated("b");
  // Each report holds only its own text: "b" arrives without the "a" shown before it.
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"\n\ra", "\n\rb"}));
  EXPECT_EQ(PendingMessagesForTest(), "");
}

TEST_F(ThreadSafeBox, PendingBufferIsBounded) {
  // A main thread that never gets to show: the runner is absent and the proc only collects.
  MessageCapture capture;
  // Twice the limit plus four bytes goes in and exactly the limit comes out. The text is cut at
  // the front, so the newest part, "tail", survives.
  std::string big(kMaxPendingMessageBytes * 2, 'x');
  ShowErrorAccumulated(big + "tail");
  const auto texts = capture.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].size(), kMaxPendingMessageBytes);
  EXPECT_EQ(texts[0].substr(texts[0].size() - 4), "tail");
}

TEST(Messages, ErrorBoxSilencedForTheRun) {
  ResetErrorMessageSuppression();
  const TErrorMessageDialogProc saved = ErrorMessageDialogProc;
  static int shown = 0;
  static bool tick = false;
  shown = 0;
  // The return value plays the part of the check box in the dialog: true silences later errors.
  ErrorMessageDialogProc = +[](const std::string& caption, const std::string&) {
    EXPECT_EQ(caption, "Error");
    ++shown;
    return tick;
  };
  ShowErrorMessageDialog("Error", "one");
  tick = true;
  ShowErrorMessageDialog("Error", "two");
  ShowErrorMessageDialog("Error", "three");
  ErrorMessageDialogProc = saved;
  // The first call returns false and the second true, so "three" never reaches the dialog.
  EXPECT_EQ(shown, 2);
  EXPECT_TRUE(ErrorMessagesSuppressed());
  ResetErrorMessageSuppression();
  // Each further line adds 12 to the height: one line gives 145, three give 145 + 2 * 12 = 169.
  // The check box sits 26 above the bottom edge.
  const TErrorDialogLayout layout = ErrorDialogLayout("a\nb\nc");
  EXPECT_EQ(layout.Height, 169);
  EXPECT_EQ(layout.CheckBoxTop, 143);
  EXPECT_EQ(ErrorDialogLayout("x").Height, 145);
}

TEST(LogFile, AppendCountAndTimestamp) {
  TempFolder folder;
  const std::string name = folder.File("log.txt");
  // A missing file counts as no lines rather than as an error.
  EXPECT_EQ(CountLinesInFile(name), 0);
  EXPECT_TRUE(AppendLineToFile(name, "first"));
  EXPECT_TRUE(AppendLineToFile(name, "second"));
  std::string raw;
  ASSERT_TRUE(LoadFileToString(name, raw));
  EXPECT_EQ(raw, "first\r\nsecond\r\n");
  EXPECT_EQ(CountLinesInFile(name), 2);
  ASSERT_TRUE(SaveStringToFile(name, std::string("a\r\nb")));
  // A last line without a line break counts too, and CRLF is one break.
  EXPECT_EQ(CountLinesInFile(name), 2);
  ASSERT_TRUE(SaveStringToFile(name, std::string("")));
  EXPECT_EQ(CountLinesInFile(name), 0);
  ASSERT_TRUE(SaveStringToFile(name, std::string("a\n\nb\rc\n")));
  // The lines are a, an empty one, b and c: a lone carriage return also ends a line, and the final
  // break starts no new one.
  EXPECT_EQ(CountLinesInFile(name), 4);

  const std::string stamped = folder.File("Exceptions.log");
  EXPECT_TRUE(LogAppendTimestamped(stamped, "Exception in X"));
  const auto lines = ReadLines(stamped);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(AfterTimestamp(lines[0]), "Exception in X");
}

TEST(LogFile, FailuresAreSilentOrGoToTheHook) {
  TempFolder folder;
  ASSERT_TRUE(SaveStringToFile(folder.File("plain"), std::string("not a folder")));
  MessageCapture capture;
  static std::vector<std::string> hooked;
  hooked.clear();
  // A path below a plain file cannot be opened whatever rights the user has, so the failure is
  // certain.
  const std::string name = folder.File("plain/x.log");
  EXPECT_FALSE(AppendLineToFile(name, "x"));
  EXPECT_FALSE(LogAppendTimestamped(name, "y"));  // no hook: silent
  UniversalMessageHook = +[](const std::string& t) { hooked.push_back(t); };
  EXPECT_FALSE(LogAppendTimestamped(name, "z"));
  UniversalMessageHook = nullptr;
  EXPECT_TRUE(capture.Texts().empty());
  // Only "z" is here: "x" came from the function without a hook report and "y" was logged before
  // the hook was installed.
  EXPECT_EQ(hooked, std::vector<std::string>{"Exception in LogAppendTimestamped, Filename=" + name + " Text: z"});
}

}  // namespace
}  // namespace chromlet
