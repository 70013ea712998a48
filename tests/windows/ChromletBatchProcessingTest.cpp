// Batch processing without the dialog: the output names, the ".lub" file against Python's
// reader and writer, and runs over ImageMagick's images read back by ImageMagick, exiftool and
// ffmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "core/WideStringList.h"
#include "lut/Lib3DLUT.h"
#include "tests/core/RawFixture.h"
#include "tests/support/FolderTest.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/MessageCapture.h"
#include "windows/ChromletBatchProcessing.h"

namespace chromlet {
namespace {

using testing::HaveTool;
using testing::MainThreadPump;
using testing::MessageCapture;
using testing::RunTool;

// A TBatchRunner gets settings, a context and this host, which answers overwrite questions from a
// script, records statuses and progress, and runs queued main-thread calls when pumped. The onPump
// hook lets a test pause or abort a run from inside it, through the runner_ pointer that
// BatchTest::Run sets for just that time. Results are judged by the files on disk, largely read
// back with outside tools, and tests that cannot do without those tools skip. Output names, preset
// files and the folder scan are checked without a run.
class FakeHost : public TBatchHost {
 public:
  std::vector<std::u16string> asked;
  std::vector<TOverwriteAnswer> answers;  // in order; Yes when they run out
  std::map<int32_t, std::u16string> statuses;
  int32_t lastDone = 0, lastTotal = 0;
  std::function<void()> onPump;
  TOverwriteAnswer AskOverwrite(const std::u16string& target) override {
    asked.push_back(target);
    if (asked.size() <= answers.size()) return answers[asked.size() - 1];
    return TOverwriteAnswer::Yes;
  }
  void ShowStatus(int32_t index, const std::u16string& text) override { statuses[index] = text; }
  void ShowProgress(int32_t done, int32_t total) override {
    lastDone = done;
    lastTotal = total;
  }
  void Pump() override {
    RunPendingMainThreadCalls();
    if (onPump) onPump();
  }
};

// A visible grade: red lifted by a power curve, blue scaled down.
std::shared_ptr<T3DLut> GradeLut() {
  auto lut = std::make_shared<T3DLut>();
  lut->SetSize(33);
  lut->SetDefault();
  for (int32_t i = 0; i < lut->NumPoints; ++i) {
    // An exponent below 1 raises values between 0 and 1: 0.5 becomes about 0.62.
    lut->PlaneR[i] = std::pow(lut->PlaneR[i], 0.7f);
    lut->PlaneB[i] *= 0.8f;
  }
  return lut;
}

class BatchTest : public testing::FolderTest {
 protected:
  std::u16string W(const std::string& name) const { return WPath(name); }
  bool Tools() const { return HaveTool("convert") && HaveTool("exiftool") && HaveTool("identify"); }
  // The seed makes the plasma picture repeatable. The embedded profile and the camera tags are
  // there so that tests can look for them in the outputs.
  void MakeJpeg(const std::string& name, int seed, int w = 320, int h = 240) const {
    RunTool("convert -seed " + std::to_string(seed) + " -size " + std::to_string(w) + "x" + std::to_string(h) +
            " plasma: -profile /usr/share/color/icc/colord/AdobeRGB1998.icc -quality 92 " + Path(name));
    // -overwrite_original keeps exiftool from leaving a backup copy beside the picture, which
    // would show up in the folder.
    RunTool("exiftool -q -overwrite_original -Make=Chromlet -Model=TestCam " + Path(name));
  }
  TBatchResult Run(const TBatchSettings& s, const std::vector<std::string>& names, FakeHost& host, int threads = 4) {
    TWideStringList files;
    for (const std::string& n : names) files.Add(W(n));
    TBatchContext context;
    context.Lut = GradeLut();
    context.Threads = threads;
    TBatchRunner runner(s, context, host);
    // The runner is a local of this method, so the pointer is cleared again as soon as the run
    // returns.
    runner_ = &runner;
    const TBatchResult r = runner.Run(files);
    runner_ = nullptr;
    return r;
  }
  std::vector<std::string> Listing(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Path(folder))) names.push_back(e.path().filename().string());
    // directory_iterator promises no order; sorting as text makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
  }
  MainThreadPump pump;
  // Null outside Run(), so hooks test it before use.
  TBatchRunner* runner_ = nullptr;
};

TEST_F(BatchTest, OutputNamesFollowTheScheme) {
  struct Case {
    TBatchSettings s;
    std::u16string file;
    bool raw;
    std::u16string target;
    std::string error;
  };
  // As the expected targets show, SaveTo 1 means a subfolder and 2 the destination folder;
  // AttachToFilename 1 is a prefix and 2 a postfix; TargetFormat 1 is PNG, 2 is JPEG, and the
  // default is TIFF.
  TBatchSettings same;
  TBatchSettings sub;
  sub.SaveTo = 1;
  TBatchSettings folder;
  folder.ProcessFolder = true;
  folder.ProcessSubfolders = true;
  folder.SourceFolder = u"/src";
  folder.SaveTo = 1;
  TBatchSettings prefixes = folder;
  // The subfolders become part of the name instead of being created: a/b/x turns into _a_b_x.
  prefixes.ConvertSubfoldersToNamePrefixes = true;
  TBatchSettings postfix;
  postfix.AttachToFilename = 2;
  TBatchSettings prefix;
  prefix.AttachToFilename = 1;
  prefix.TargetFormat = 2;
  TBatchSettings specified;
  specified.SaveTo = 2;
  specified.DestinationFolder = u"/out";
  specified.TargetFormat = 1;
  // Text that would lead out of the target folder is refused as a whole, with an empty target, and
  // not trimmed to something usable.
  TBatchSettings evil = postfix;
  evil.PrefixPostfix = u"/../../x";
  TBatchSettings evilSub = sub;
  evilSub.DestinationSubfolder = u"..";
  // SaveTo 2 without a folder has nowhere to write and must give an error.
  TBatchSettings noDestination = specified;
  noDestination.DestinationFolder.clear();
  const std::string refused = "Chromlet error: a prefix, postfix or subfolder may not contain \"/\", \"\\\" or \"..\"";
  const std::vector<Case> cases = {
      {same, u"/img/a.jpg", false, u"/img/a.tif", ""},
      {sub, u"/img/a.jpeg", false, u"/img/Processed/a.tif", ""},
      {folder, u"/src/a/b/x.jpg", false, u"/src/Processed/a/b/x.tif", ""},
      {prefixes, u"/src/a/b/x.jpg", false, u"/src/Processed/_a_b_x.tif", ""},
      {folder, u"/src/x.jpg", false, u"/src/Processed/x.tif", ""},
      {postfix, u"/img/shot.cr2", true, u"/img/shotProcLogC.tif", ""},
      {prefix, u"/img/shot.tif", false, u"/img/Procshot.jpg", ""},
      {specified, u"/img/shot.tif", false, u"/out/shot.png", ""},
      {same, u"shot.tif", false, u"", "Chromlet error: file path missing: shot.tif"},
      {evil, u"/img/shot.tif", false, u"", refused},
      {evilSub, u"/img/shot.tif", false, u"", refused},
      {noDestination, u"/img/shot.tif", false, u"", "Chromlet error: Destination path not set"},
  };
  for (const Case& c : cases) {
    // The paths need not exist; the names alone decide the result. The raw flag is what adds
    // "LogC" after the postfix.
    const TBatchTarget t = BatchTargetPath(c.s, c.file, c.raw);
    EXPECT_EQ(t.Target, c.target) << WideToUTF8(c.file);
    EXPECT_EQ(t.Error, c.error) << WideToUTF8(c.file);
  }
}

TEST_F(BatchTest, LubFilesArePythonsToo) {
  TBatchSettings s;
  s.ProcessFolder = true;
  // Letters outside ASCII, also outside Latin-1, show that the text passes through UTF-16
  // unharmed.
  s.SourceFolder = u"/bilder/Größe";
  s.SaveTo = 2;
  s.DestinationFolder = u"/out/日本";
  s.PrefixPostfix = u"Größe";
  s.TargetFormat = 2;
  ASSERT_TRUE(SaveBatchPreset(s, W("ours.lub")));
  const std::string bytes = Read("ours.lub");
  EXPECT_EQ(bytes.substr(0, 4), std::string("[\0M\0", 4));  // UTF-16LE without a mark
  if (HaveTool("python3")) {
    // Prints five keys of our file, then writes one of its own with only three keys, so that
    // reading it back also shows what missing keys turn into. Setting optionxform to str keeps
    // configparser from lowering the key names.
    const std::string script =
        "import configparser,sys\n"
        "c=configparser.ConfigParser();c.optionxform=str\n"
        "c.read_string(open(sys.argv[1],encoding='utf-16-le').read())\n"
        "m=c['Main'];print(m['Folder'],m['PrefixPostfix'],m['DestinationFolder'],m['SaveTo'],m['ProcessFolder'])\n"
        "o=configparser.ConfigParser();o.optionxform=str\n"
        "o['Main']={'Folder':'/tmp/Ärger','SkipExisting':'0','PrefixPostfix':'ß'}\n"
        "f=open(sys.argv[2],'w',encoding='utf-16-le',newline='\\n');o.write(f);f.close()\n";
    Write("lub.py", script);
    EXPECT_EQ(RunTool("python3 " + Path("lub.py") + " " + Path("ours.lub") + " " + Path("theirs.lub")),
              "/bilder/Größe Größe /out/日本 2 1\n");
    TBatchSettings read;
    std::string error;
    ASSERT_TRUE(LoadBatchPreset(read, W("theirs.lub"), error)) << error;
    EXPECT_EQ(read.SourceFolder, u"/tmp/Ärger");
    EXPECT_EQ(read.PrefixPostfix, u"ß");
    EXPECT_FALSE(read.SkipExisting);
    EXPECT_TRUE(read.ProcessFolder);           // missing: true
    EXPECT_TRUE(read.DestinationSubfolder.empty());  // missing: empty, not "Processed"
  }
  TBatchSettings back;
  std::string error;
  ASSERT_TRUE(LoadBatchPreset(back, W("ours.lub"), error));
  // These three fields are taken over from s, so the comparison covers the remaining ones.
  back.Resize = s.Resize;
  back.SkipExisting = s.SkipExisting;
  back.DestinationSubfolder = s.DestinationSubfolder;
  EXPECT_EQ(back, s);
  Write("empty.lub", "");
  // An empty file is a valid preset: loading succeeds and puts "Proc" in place of the postfix read
  // before.
  ASSERT_TRUE(LoadBatchPreset(back, W("empty.lub"), error));
  EXPECT_EQ(back.PrefixPostfix, u"Proc");
  // A file that cannot be opened is a failure, and the error carries the system's reason.
  EXPECT_FALSE(LoadBatchPreset(back, W("missing.lub"), error));
  EXPECT_EQ(error, "Can not read batch preset " + Path("missing.lub") + ": No such file or directory");
}

TEST_F(BatchTest, OutputsAreReadByOtherPrograms) {
  if (!Tools()) GTEST_SKIP() << "ImageMagick or exiftool missing";
  std::filesystem::create_directories(Path("src"));
  MakeJpeg("src/a.jpg", 1);
  // 16 bits and an odd size on purpose: 321x241 has to come out halved and rounded down as
  // 160x120, with its depth kept in TIFF.
  RunTool("convert -seed 2 -size 321x241 plasma: -depth 16 -profile /usr/share/color/icc/colord/AdobeRGB1998.icc " +
          Path("src/b.tif"));
  FakeHost host;
  TBatchSettings s;
  s.SaveTo = 2;
  s.DestinationFolder = W("out");
  s.Resize = 1;
  // Each pass writes both pictures in another format to the same folder, which makes the six files
  // listed below.
  for (int format = 0; format < 3; ++format) {
    s.TargetFormat = format;
    const TBatchResult r = Run(s, {"src/a.jpg", "src/b.tif"}, host);
    EXPECT_EQ(r.Written, 2);
    EXPECT_FALSE(r.Failed);
  }
  // Progress counts within one run, so after three runs of two files it stands at 2.
  EXPECT_EQ(host.lastDone, 2);
  EXPECT_EQ(RunTool("identify -format '%m %wx%h %z\\n' " + Path("out/a.tif") + " " + Path("out/b.tif")),
            "TIFF 160x120 8\nTIFF 160x120 16\n");
  EXPECT_EQ(RunTool("identify -format '%m %wx%h\\n' " + Path("out/a.png") + " " + Path("out/b.jpg")),
            "PNG 160x120\nJPEG 160x120\n");
  const std::string description = RunTool("exiftool -s3 -ICC_Profile:ProfileDescription " + Path("src/a.jpg"));
  // Without this, a missing tag on both sides would pass the comparisons as two empty strings.
  ASSERT_NE(description, "");
  for (const char* out : {"out/a.tif", "out/b.tif", "out/a.png", "out/a.jpg", "out/b.jpg"})
    EXPECT_EQ(RunTool("exiftool -s3 -ICC_Profile:ProfileDescription " + Path(out)), description) << out;
  EXPECT_EQ(RunTool("exiftool -s3 -Make -Model " + Path("out/a.jpg")), "Chromlet\nTestCam\n");
  // The exact list also shows that no temporary file stayed behind.
  EXPECT_EQ(Listing("out"), (std::vector<std::string>{"a.jpg", "a.png", "a.tif", "b.jpg", "b.png", "b.tif"}));

  // Our 16-bit TIFF against ffmpeg's lut3d at 16 bits over the same LUT (full size).
  if (!HaveTool("ffmpeg")) return;
  // Full size, so that both pictures can be compared pixel by pixel.
  s.Resize = 0;
  s.TargetFormat = 0;
  s.DestinationFolder = W("full");
  ASSERT_EQ(Run(s, {"src/b.tif"}, host).Written, 1);
  // ffmpeg gets the same grade as a .cube file, so differences come from applying it and not from
  // the LUT.
  ASSERT_TRUE(GradeLut()->Save3dLutCube(W("grade.cube"), nullptr, "Chromlet", ""));
  // format=rgb48le comes before the LUT so that it is applied at 16 bits.
  RunTool("ffmpeg -loglevel error -y -i " + Path("src/b.tif") + " -vf format=rgb48le,lut3d=file=" + Path("grade.cube") +
          ":interp=tetrahedral -pix_fmt rgb48le " + Path("ffmpeg.tif"));
  // compare writes to stderr and puts the normalised value in brackets; sed keeps only that. A
  // value of 0.001 means 0.255 levels of 8 bits.
  const std::string diff = RunTool("compare -metric MAE " + Path("full/b.tif") + " " + Path("ffmpeg.tif") +
                                   " null: 2>&1 | sed 's/.*(//;s/)//'");
  EXPECT_LT(std::stod(diff) * 255.0, 1.0) << diff;  // within a level of 8 bits
  // MAE above is the mean error, PAE the largest single one, so one badly wrong pixel is caught
  // too.
  const std::string peak =
      RunTool("compare -metric PAE " + Path("full/b.tif") + " " + Path("ffmpeg.tif") + " null: 2>&1 | sed 's/.*(//;s/)//'");
  EXPECT_LT(std::stod(peak) * 255.0, 1.0) << peak;
  std::printf("batch TIFF against ffmpeg lut3d: mean %.4f, peak %.4f levels of 8 bits\n", std::stod(diff) * 255.0,
              std::stod(peak) * 255.0);
}

TEST_F(BatchTest, AFailureStopsTheRunAndKeepsWhatCameBefore) {
  if (!Tools()) GTEST_SKIP() << "ImageMagick or exiftool missing";
  for (int i = 0; i < 10; ++i) MakeJpeg("f" + std::to_string(i) + ".jpg", 10 + i, 200, 150);
  // Read before the loop overwrites f4.jpg, so the truncated case is cut from an intact picture.
  const std::string good = Read("f4.jpg");
  RunTool("convert -size 1x1 xc:red " + Path("onepixel.jpg"));
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"truncated", good.substr(0, 5000)}, {"empty", ""}, {"text", "just some words, no picture\n"},
      {"onepixel", Read("onepixel.jpg")}};
  for (const auto& [kind, bytes] : bad) {
    // Outputs of the previous kind would otherwise be counted in the listing below.
    std::filesystem::remove_all(Path("out"));
    Write("f4.jpg", bytes);
    FakeHost host;
    TBatchSettings s;
    s.SaveTo = 2;
    s.DestinationFolder = W("out");
    // Created anew for each kind, which empties the captured texts, so front() is this run's first
    // message.
    MessageCapture messages;
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) names.push_back("f" + std::to_string(i) + ".jpg");
    // With eight threads, files after f4 can be under way when it fails. Still only f0 to f3 may
    // remain: what is kept follows the list order, not the order of finishing.
    const TBatchResult r = Run(s, names, host, 8);
    EXPECT_TRUE(r.Failed) << kind;
    EXPECT_EQ(r.Written, 4) << kind;
    ASSERT_FALSE(messages.Texts().empty()) << kind;
    // rfind with position 0 tests for a prefix; the message has to name the file.
    EXPECT_EQ(messages.Texts().front().rfind("f4.jpg failed: ", 0), 0u) << kind << ": " << messages.Texts().front();
    EXPECT_EQ(Listing("out"), (std::vector<std::string>{"f0.tif", "f1.tif", "f2.tif", "f3.tif"})) << kind;
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(RunTool("identify -format '%wx%h' " + Path("out/f" + std::to_string(i) + ".tif")), "200x150") << kind;
  }
}

TEST_F(BatchTest, InputsAreAskedForEvenAfterYesToAll) {
  if (!Tools()) GTEST_SKIP() << "ImageMagick missing";
  for (const char* n : {"a.tif", "b.tif", "c.tif"})
    RunTool("convert -seed 5 -size 64x48 plasma: -depth 16 " + Path(n));
  const std::string originalB = Read("b.tif");
  FakeHost host;
  // The first answer would silence later questions about ordinary targets, yet b.tif and c.tif are
  // still asked about because each would replace its own input. No to b.tif gives the one skipped
  // file.
  host.answers = {TOverwriteAnswer::YesToAll, TOverwriteAnswer::No, TOverwriteAnswer::Yes};
  TBatchSettings s;  // "Same folder", original names: every target is its own source
  const TBatchResult r = Run(s, {"a.tif", "b.tif", "c.tif"}, host);
  EXPECT_EQ(host.asked, (std::vector<std::u16string>{W("a.tif"), W("b.tif"), W("c.tif")}));
  EXPECT_EQ(r.Written, 2);
  EXPECT_EQ(r.Skipped, 1);
  // The bytes are compared, since a status of "skipped" alone would not show that the input was
  // left alone.
  EXPECT_EQ(Read("b.tif"), originalB);
  EXPECT_EQ(host.statuses[1], W("b.tif") + u" exists, skipped.");

  // Skip existing asks nothing; Cancel ends the run before anything is written.
  FakeHost skipping;
  s.SkipExisting = true;
  EXPECT_EQ(Run(s, {"a.tif", "b.tif"}, skipping).Skipped, 2);
  EXPECT_TRUE(skipping.asked.empty());
  s.SkipExisting = false;
  FakeHost cancelling;
  // a.tif is answered with Yes and written, b.tif cancels and c.tif is never reached: two
  // questions, one file.
  cancelling.answers = {TOverwriteAnswer::Yes, TOverwriteAnswer::Cancel};
  const std::string a = Read("a.tif");
  const TBatchResult cancelled = Run(s, {"a.tif", "b.tif", "c.tif"}, cancelling);
  EXPECT_TRUE(cancelled.Cancelled);
  EXPECT_EQ(cancelled.Written, 1);  // the entry before the question that cancelled
  EXPECT_EQ(cancelling.statuses[1], W("b.tif") + u" exists, canceled.");
  EXPECT_EQ(cancelling.asked.size(), 2u);
  (void)a;
}

TEST_F(BatchTest, AbortFinishesTheRunningFilesAndStartsNoOther) {
  if (!Tools()) GTEST_SKIP() << "ImageMagick missing";
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) {
    names.push_back("g" + std::to_string(i) + ".jpg");
    RunTool("convert -seed " + std::to_string(i) + " -size 900x600 plasma: " + Path(names.back()));
  }
  FakeHost host;
  // Aborts at the first pump after some file has shown a status, so at least one is under way.
  // Later pumps call Abort() again, which must do no harm.
  host.onPump = [&] {
    if (runner_ && !host.statuses.empty()) runner_->Abort();
  };
  TBatchSettings s;
  s.SaveTo = 2;
  s.DestinationFolder = W("out");
  // Two threads and twelve larger pictures leave plenty unstarted when the abort comes.
  const TBatchResult r = Run(s, names, host, 2);
  EXPECT_TRUE(r.Aborted);
  EXPECT_LT(r.Written, 12);
  EXPECT_GE(r.Written, 1);
  // What is there is whole and comes first in the list; no temporary file is left.
  const std::vector<std::string> left = Listing("out");
  // The count on disk must equal Written: a file finished after the abort is counted, and a
  // half-written one may not remain.
  EXPECT_EQ(int(left.size()), r.Written);
  for (int i = 0; i < r.Written; ++i) {
    // The name has to end in ".tif"; a leftover such as g0.tif.tmp would fail here.
    EXPECT_EQ(left[size_t(i)].rfind(".tif"), left[size_t(i)].size() - 4);
    EXPECT_EQ(RunTool("identify -format '%wx%h' " + Path("out/" + left[size_t(i)])), "900x600");
  }
}

TEST_F(BatchTest, PauseHoldsBackNewFilesAndResumeFinishesTheRun) {
  if (!Tools()) GTEST_SKIP() << "ImageMagick missing";
  // One tiny picture is made and copied 120 times, which gives many short jobs and so many chances
  // for a pause to meet a worker between two files.
  RunTool("convert -size 24x16 gradient:red-blue " + Path("seed.png"));
  std::vector<std::string> names;
  for (int i = 0; i < 120; ++i) {
    names.push_back("p" + std::to_string(i) + ".png");
    std::filesystem::copy_file(Path("seed.png"), Path(names.back()));
  }
  FakeHost host;
  int pumps = 0;
  size_t startedWhilePaused = 0;
  bool held = false;
  host.onPump = [&] {
    if (!runner_) return;
    ++pumps;
    if (pumps == 3) {  // a long pause: what was running ends, nothing new begins
      runner_->SetPaused(true);
    } else if (pumps == 10) {
      // Seven pumps after the pause the running files have had time to end; the number of files
      // with a status is noted as the mark.
      startedWhilePaused = host.statuses.size();
    } else if (pumps == 40) {
      // Thirty pumps later the number must be unchanged, or a file was started during the pause.
      held = host.statuses.size() == startedWhilePaused;
      runner_->SetPaused(false);
    } else if (pumps > 40) {  // then pause and resume at every turn: no worker may sleep through a resume
      runner_->SetPaused(!runner_->Paused());
    }
  };
  TBatchSettings s;
  s.SaveTo = 2;
  s.DestinationFolder = W("out");
  s.TargetFormat = 1;
  const TBatchResult r = Run(s, names, host, 8);
  // held stays false if the run ends before pump 40, so this also proves that the pause really
  // stopped it.
  EXPECT_TRUE(held);
  EXPECT_FALSE(r.Aborted);
  EXPECT_FALSE(r.Failed);
  // Despite all the switching, each file is written and none is lost.
  EXPECT_EQ(r.Written, 120);
  EXPECT_EQ(Listing("out").size(), 120u);
}

TEST_F(BatchTest, APauseDuringTheLastFilesDoesNotHoldTheRunsEnd) {
  if (!Tools()) GTEST_SKIP() << "ImageMagick missing";
  RunTool("convert -size 600x400 gradient:red-blue " + Path("seed.png"));
  std::vector<std::string> names;
  for (int i = 0; i < 16; ++i) {
    names.push_back("q" + std::to_string(i) + ".png");
    std::filesystem::copy_file(Path("seed.png"), Path(names.back()));
  }
  FakeHost host;
  host.onPump = [&] {
    // Once all 16 files have a status there is nothing left to start, and the pause is set then.
    // No one resumes it, so Run() has to return by itself; if it waited for a resume, the test
    // would hang.
    if (runner_ && host.statuses.size() == names.size() && !runner_->Paused()) runner_->SetPaused(true);
  };
  TBatchSettings s;
  s.SaveTo = 2;
  s.DestinationFolder = W("out");
  const TBatchResult r = Run(s, names, host, 4);
  EXPECT_EQ(r.Written, 16);
  EXPECT_FALSE(r.Aborted);
}

TEST_F(BatchTest, RawFilesGoToLogCWithTheChosenProfile) {
  if (!testing::HavePython() || !HaveTool("exiftool")) GTEST_SKIP() << "python3 or exiftool missing";
  ASSERT_TRUE(testing::MakeDng(Path("shot.dng")));
  TBatchSettings s;
  s.AttachToFilename = 2;  // Postfix "Proc": a raw file's name gets "ProcLogC"
  // No LUT is needed then, and the context below is left without one.
  s.ProcessWithLUT = false;
  // The item number picks the output profile: 3 must give a description containing "sRGB", 1 one
  // containing "Adobe".
  for (const auto& [item, want] : std::vector<std::pair<int, std::string>>{{3, "sRGB"}, {1, "Adobe"}}) {
    FakeHost host;
    TWideStringList files;
    files.Add(W("shot.dng"));
    // Built by hand because Run() does not set RawColorItem and always supplies a LUT.
    TBatchContext context;
    context.RawColorItem = item;
    TBatchRunner runner(s, context, host);
    const TBatchResult r = runner.Run(files);
    ASSERT_EQ(r.Written, 1) << item;
    const std::string description = RunTool("exiftool -s3 -ICC_Profile:ProfileDescription " + Path("shotProcLogC.tif"));
    EXPECT_NE(description.find(want), std::string::npos) << item << ": " << description;
    // Both passes write the same name; removing it makes sure the second one is judged by its own
    // output.
    std::filesystem::remove(Path("shotProcLogC.tif"));
  }
}

TEST_F(BatchTest, AFolderScanLeavesOutItsOwnDestination) {
  std::filesystem::create_directories(Path("src/Processed"));
  std::filesystem::create_directories(Path("src/sub"));
  // The content is no picture, so the scan has to go by name: "b.TIF" counts despite its capitals,
  // notes.txt does not.
  for (const char* n : {"src/a.jpg", "src/sub/b.TIF", "src/Processed/a.tif", "src/notes.txt"}) Write(n, "x");
  TBatchSettings s;
  s.ProcessFolder = true;
  s.ProcessSubfolders = true;
  s.SourceFolder = W("src");
  // This makes src/Processed the destination. Its a.tif has a fitting name and lies in a scanned
  // subfolder, yet it must be left out, or a second run would process the results of the first.
  s.SaveTo = 1;
  TWideStringList files;
  ScanBatchFolder(s, files);
  std::vector<std::u16string> got = files.Strings();
  // Sorted so that the test does not depend on the order of the scan.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::u16string>{W("src/a.jpg"), W("src/sub/b.TIF")}));
}

}  // namespace
}  // namespace chromlet
