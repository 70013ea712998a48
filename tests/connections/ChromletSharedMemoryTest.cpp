// The plug-in link against a Python process that plays the plug-in: it makes the segments,
// writes images and flags at the layout's offsets and reads back what the program wrote.
#include "connections/ChromletSharedMemory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "connections/ChromletSharedMemory_internal.h"
#include "core/UnicodeText.h"
#include "lut/Lib3DLUT.h"
#include "platform/SharedMemory.h"
#include "tests/connections/PluginPeer.h"
#include "tests/core/TempFolder.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;
using testing::PluginPeer;

// Stands in for the program's side of the link. Methods that would touch the renderer, the
// profiles or the window append their own name to calls, so a test can compare the exact order of
// steps. The public fields work both ways: modal, fileName and saveResult steer what the link is
// told, while savedTo, profileName and profileSize keep what it handed over.
class FakeHost : public TPluginLinkHost {
 public:
  TImage64 image{};
  std::string fileName = "working.tif";
  bool modal = false;
  bool rendererRunning = true;
  std::vector<std::string> calls;
  std::string profileName;
  uint32_t profileSize = 0;
  std::u16string savedTo;
  bool saveResult = true;

  FakeHost() { image.Init(); }
  ~FakeHost() override { image.Dispose(); }
  TImage64& WorkingImage() override { return image; }
  std::string WorkingImageFileName() override { return fileName; }
  bool ModalPluginMode() override { return modal; }
  // Returns the state from before the call, so a second block without a RendererCreate in between
  // reports false.
  bool RendererBlock() override {
    calls.push_back("RendererBlock");
    const bool was = rendererRunning;
    rendererRunning = false;
    return was;
  }
  void RendererCreate() override {
    calls.push_back("RendererCreate");
    rendererRunning = true;
  }
  void UpdateImage() override { calls.push_back("UpdateImage"); }
  void SourceImageChanged() override { calls.push_back("SourceImageChanged"); }
  // Keeps the name and the size but not the profile data, so nothing here depends on how long the
  // blob lives.
  void SetImageProfile(const std::string& name, const TICCProfileBlob& blob) override {
    calls.push_back("SetImageProfile");
    profileName = name;
    profileSize = blob.Size;
  }
  void ApplyImageProfiles() override { calls.push_back("ApplyImageProfiles"); }
  void RefreshAfterNewImage() override { calls.push_back("RefreshAfterNewImage"); }
  void BringToFront() override { calls.push_back("BringToFront"); }
  // Writes no file and adds nothing to calls. A non-empty savedTo is the sign that a save was
  // attempted, and saveResult decides whether it counts as successful.
  bool SavePresetToFile(const std::u16string& name) override {
    savedTo = name;
    return saveResult;
  }
  void SetUnmodified() override { calls.push_back("SetUnmodified"); }
};

// The process id keeps two test runs on one machine from opening each other's segments, since
// these names are shared system-wide.
std::string TestName(const char* what) {
  return "chromlet-test-" + std::to_string(::getpid()) + "-" + what;
}

// Both segments made by the peer, both opened by the link.
class PluginLinkTest : public ::testing::Test {
 protected:
  // Names and host are registered before a test opens anything. The two pending flags are globals
  // that outlive a fixture, so they are cleared here or one test's postponed work would show up in
  // the next.
  void SetUp() override {
    ASSERT_TRUE(peer.Running());
    names.LutBlock = TestName("lut");
    names.ImageBlock = TestName("img");
    SetPluginLinkNames(names);
    SetPluginLinkHost(&host);
    LutPublishPending = false;
    PresetHandOverPending = false;
  }
  // Runs before the fixture's members are destroyed, so the link has dropped its mappings and its
  // pointer to host by the time host goes away.
  void TearDown() override {
    CloseSharedLutMapping();
    CloseSharedImageMapping();
    SetPluginLinkHost(nullptr);
    SetPluginLinkNames(TPluginLinkNames());
  }
  // The peer has to create the segments first, because opening a missing one fails. The LUT size
  // is 64·64·64 nodes of three 4-byte floats, 3145728 bytes, plus 280 others. The image size is
  // 4096·2160 pixels of 16 bytes, 141557760, plus 288 others.
  void MakeBoth() {
    ASSERT_EQ(peer.Ask("create lut " + names.LutBlock + " 3146008"), "ok");
    ASSERT_EQ(peer.Ask("create img " + names.ImageBlock + " 141558048"), "ok");
    ASSERT_TRUE(OpenSharedLutMapping(true));
    ASSERT_TRUE(ChromletSMImageOpen());
  }
  // Takes a space-separated list of node indices. In the reply, planes[c][k] is component c at the
  // k-th index asked for, not at node k.
  nlohmann::json ReadLut(const std::string& indices) {
    return nlohmann::json::parse(peer.Ask("lut " + indices));
  }

  PluginPeer peer;
  TPluginLinkNames names;
  FakeHost host;
  MessageCapture messages;
};

// Node (r, g, b) of a LUT of n points: values no identity LUT gives.
void FillLut(T3DLut& lut, int n) {
  ASSERT_TRUE(lut.SetSize(n));
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        const size_t i = size_t(r) + size_t(n) * (size_t(g) + size_t(n) * size_t(b));
        lut.PlaneR[i] = float(r) / float(n - 1) * 0.5f;
        lut.PlaneG[i] = float(g) / float(n - 1) * 0.25f + 0.1f;
        lut.PlaneB[i] = 1.0f - float(b) / float(n - 1);
      }
}

TEST_F(PluginLinkTest, LutOfSixtyFourPointsIsPublishedWithImageNameAndPresetNumber) {
  MakeBoth();
  // Offset 4 of the image block holds the preset number. The 7 is expected back from the LUT
  // block, so publishing has to carry it from one segment to the other.
  ASSERT_EQ(peer.Ask("set img 4 7"), "ok");
  T3DLut lut;
  FillLut(lut, 64);
  // 300 bytes of two-byte characters: cut to 256 bytes, never inside a character.
  host.fileName.clear();
  for (int i = 0; i < 150; ++i) host.fileName += "\xC3\xA9";
  PublishLutToPlugin(lut);
  // Last node of the cube: r = g = b = 63 at 63 + 64·63 + 64²·63.
  const nlohmann::json got = ReadLut("0 1 64 262143");
  EXPECT_EQ(got["state"], 1);
  EXPECT_EQ(got["n"], 64);
  EXPECT_EQ(got["preset"], 7);
  EXPECT_EQ(got["zero"], 0);
  EXPECT_EQ(got["one"], 1.0);
  EXPECT_EQ(got["name"].get<std::string>().size(), 256u * 2);  // 128 characters, hex
  EXPECT_EQ(got["tail"], 0xA9);
  const auto& planes = got["planes"];
  // Index 1 is one step along red, index 64 one step along green and index 262143 the far corner,
  // where blue has fallen to 0.
  EXPECT_FLOAT_EQ(planes[0][1].get<float>(), 0.5f / 63);
  EXPECT_FLOAT_EQ(planes[1][2].get<float>(), 0.25f / 63 + 0.1f);
  EXPECT_FLOAT_EQ(planes[2][3].get<float>(), 0.0f);
  EXPECT_FLOAT_EQ(planes[2][0].get<float>(), 1.0f);
  EXPECT_FALSE(LutPublishPending);
}

// 65 points need 274625 nodes, or 3295500 bytes, more than the block holds. The LUT is dropped
// rather than postponed: a pending flag would make the timer retry something that can't fit.
TEST_F(PluginLinkTest, LutOfSixtyFivePointsIsNotPublished) {
  MakeBoth();
  T3DLut lut;
  FillLut(lut, 65);
  PublishLutToPlugin(lut);
  const nlohmann::json got = ReadLut("0");
  EXPECT_EQ(got["state"], 0);
  EXPECT_EQ(got["n"], 0);
  EXPECT_FALSE(LutPublishPending);
}

// State 1 means a LUT is waiting for the plug-in, and the plug-in sets it to 0 after taking it.
// Different sizes, 5 and 9, make n show which LUT is in the block.
TEST_F(PluginLinkTest, LutWaitsWhileThePluginHasNotTakenTheLastOneExceptInModalMode) {
  MakeBoth();
  T3DLut first, second;
  FillLut(first, 5);
  FillLut(second, 9);
  PublishLutToPlugin(first);
  PublishLutToPlugin(second);  // the plug-in is slow: state is still 1
  EXPECT_TRUE(LutPublishPending);
  // Still 5: the postponed LUT must not overwrite one the plug-in may be reading.
  EXPECT_EQ(ReadLut("0")["n"], 5);
  ASSERT_EQ(peer.Ask("set lut 8 0"), "ok");  // taken
  PublishLutToPlugin(second);                // the timer's next tick
  EXPECT_FALSE(LutPublishPending);
  EXPECT_EQ(ReadLut("0")["n"], 9);
  EXPECT_EQ(ReadLut("0")["state"], 1);

  host.modal = true;
  PublishLutToPlugin(first);  // state 1, but modal: written at once
  EXPECT_FALSE(LutPublishPending);
  EXPECT_EQ(ReadLut("0")["n"], 5);
}

// Pixel i (block order, bottom row first), component c, as the peer writes it, as a word.
int ExpectedWord(int bpp, int i, int c) {
  if (bpp == 3 || bpp == 4) return ((i * 7 + c * 40 + 3) % 256) * 257;
  if (bpp == 6 || bpp == 8) return (i * 1000 + c * 9000 + 77) % 65536;
  const float v = float((i * 13 + c * 5) % 100) / 99.0f;
  return int(std::lround(double(v) * 65535.0));
}

TEST_F(PluginLinkTest, ImagesOfEveryPixelSizeLoadUpsideDownIntoTheWorkingImage) {
  MakeBoth();
  for (const int bpp : {3, 4, 6, 8, 12, 16}) {
    SCOPED_TRACE("bytes per pixel " + std::to_string(bpp));
    host.calls.clear();
    const int w = 5, h = 3;
    ASSERT_EQ(peer.Ask("image " + std::to_string(bpp) + " 5 3 1"), "ok");
    PollPluginImage();
    EXPECT_EQ(peer.Ask("get img 12"), "0");  // new-image flag cleared
    ASSERT_EQ(host.image.Width, w);
    ASSERT_EQ(host.image.Height, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Undoes the bottom-up order. With three rows of five, the top row y = 0 comes from peer
        // pixels 10 to 14.
        const int i = (h - 1 - y) * w + x;
        const TRGBAPixel64 p = host.image.Data[y * w + x];
        // A difference of one word is allowed for rounding in the conversion. Alpha gets no such
        // margin: it must be fully opaque for all six pixel sizes.
        EXPECT_NEAR(p.R, ExpectedWord(bpp, i, 0), 1);
        EXPECT_NEAR(p.G, ExpectedWord(bpp, i, 1), 1);
        EXPECT_NEAR(p.B, ExpectedWord(bpp, i, 2), 1);
        EXPECT_EQ(p.A, 65535);
      }
    EXPECT_EQ(host.profileName, "Rec 709 (HDTV)");
    // An ICC profile begins with a 128-byte header, so a larger size shows that there is content
    // after it.
    EXPECT_GT(host.profileSize, 128u);
    // The renderer is stopped before the image changes and created again after the profiles are
    // applied. Comparing whole lists also catches an extra or repeated call.
    const std::vector<std::string> want = {"RendererBlock", "SourceImageChanged",
                                           "SetImageProfile", "ApplyImageProfiles",
                                           "RefreshAfterNewImage", "RendererCreate",
                                           "UpdateImage", "BringToFront"};
    EXPECT_EQ(host.calls, want);
  }
  EXPECT_TRUE(MessageCapture::Texts().empty());
  host.calls.clear();
  PollPluginImage();  // flag 0: nothing
  EXPECT_TRUE(host.calls.empty());
}

// rendererRestarted separates two kinds of refusal. True means the link had already blocked the
// renderer, so it must dispose the image and create the renderer again; false means a bad width or
// height was turned down before any host call.
struct TRefusedImage {
  const char* name;
  int bpp, width, height;
  const char* message;  // "" for none
  bool rendererRestarted;
};

TEST_F(PluginLinkTest, RefusedImagesLeaveTheImageDisposedAndTheRendererRunning) {
  MakeBoth();
  // One row past 2160 makes 141623296 bytes, more than the whole block. In the overflow case the
  // product wraps to 16 in 32 bits and to a negative value in signed 64 bits, and either would
  // seem to fit.
  const TRefusedImage cases[] = {
      {"five bytes", 5, 4, 4,
       "SMImageLoad failed, incorrect PixelBytes: 5 Image Width: 4 Image Height: 4", true},
      {"past the block", 16, 4096, 2161,
       "SMImageLoad failed, image larger than the block: PixelBytes: 16 Image Width: 4096 "
       "Image Height: 2161",
       true},
      {"overflowing product", 16, 2147483647, 2147483647,
       "SMImageLoad failed, image larger than the block: PixelBytes: 16 Image Width: "
       "2147483647 Image Height: 2147483647",
       true},
      {"width zero", 3, 0, 4, "Error opening image from Plug-In: Width is zero", false},
      {"negative width", 3, -4, 4, "", false},
      {"height zero", 3, 4, 0, "", false},
  };
  for (const TRefusedImage& c : cases) {
    SCOPED_TRACE(c.name);
    // A real 2 by 2 image is put back for each case, since an image left empty by the case before
    // would satisfy the IsEmpty check without any disposal.
    host.image.Alloc(2, 2);
    host.calls.clear();
    MessageCapture::Clear();
    ASSERT_EQ(peer.Ask("image " + std::to_string(c.bpp) + " " + std::to_string(c.width) + " " +
                       std::to_string(c.height) + " 0"),
              "ok");
    EXPECT_FALSE(LoadImageFromPlugin());
    // The flag is cleared on refusal too, otherwise polling would pick up the same bad image
    // again.
    EXPECT_EQ(peer.Ask("get img 12"), "0");
    if (*c.message)
      EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{c.message});
    else
      EXPECT_TRUE(MessageCapture::Texts().empty());
    if (c.rendererRestarted) {
      EXPECT_TRUE(host.image.IsEmpty());
      EXPECT_EQ(host.calls, (std::vector<std::string>{"RendererBlock", "RendererCreate"}));
    } else {
      EXPECT_TRUE(host.calls.empty());
    }
  }
}

// The argument of OpenSharedLutMapping decides whether a missing segment is reported; the image
// block is silent about it. Error 2 is ENOENT.
TEST_F(PluginLinkTest, MissingAndShortSegmentsAreRefused) {
  EXPECT_FALSE(OpenSharedLutMapping(false));
  EXPECT_TRUE(MessageCapture::Texts().empty());
  EXPECT_FALSE(OpenSharedLutMapping(true));
  EXPECT_EQ(MessageCapture::Texts(),
            std::vector<std::string>{" Can not connect to plug-in, error (2), please check that "
                                     "plug-in is running"});
  MessageCapture::Clear();
  EXPECT_FALSE(ChromletSMImageOpen());
  EXPECT_TRUE(MessageCapture::Texts().empty());

  // One byte less than the full layout is enough for refusal with EINVAL, 22. Passing false
  // doesn't silence this message, because the segment exists but can't be used.
  ASSERT_EQ(peer.Ask("create lut " + names.LutBlock + " 3146007"), "ok");
  ASSERT_EQ(peer.Ask("create img " + names.ImageBlock + " 1000"), "ok");
  EXPECT_FALSE(OpenSharedLutMapping(false));
  EXPECT_FALSE(ChromletSMImageOpen());
  EXPECT_EQ(MessageCapture::Texts(),
            (std::vector<std::string>{"Failed to Create file mapping, (22)",
                                      "Failed to Create image file mapping, (22)"}));
  EXPECT_FALSE(IsSharedLutMappingOpen());
  EXPECT_FALSE(IsSharedImageMappingOpen());
}

// Root can open the segment whatever its permissions say, so the EPERM, 1, has to come from
// looking at the owner.
TEST_F(PluginLinkTest, SegmentOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the segment to another user";
  ASSERT_EQ(peer.Ask("create lut " + names.LutBlock + " 3146008"), "ok");
  ASSERT_EQ(peer.Ask("chown lut 65534"), "ok");
  EXPECT_FALSE(OpenSharedLutMapping(true));
  EXPECT_EQ(MessageCapture::Texts(),
            std::vector<std::string>{"Failed to Create file mapping, (1)"});
}

TEST_F(PluginLinkTest, PresetGoesToItsNumberedFileOnceUntilThePluginClearsTheFlag) {
  testing::TempFolder temp;
  const char* oldTemp = std::getenv("TEMP");
  // Copied because setenv may invalidate the pointer getenv returned. Afterwards oldTemp serves
  // just to tell an unset variable from an empty one.
  const std::string saved = oldTemp ? oldTemp : "";
  ::setenv("TEMP", temp.Path().c_str(), 1);
  MakeBoth();
  ASSERT_EQ(peer.Ask("set img 4 7"), "ok");
  EXPECT_EQ(PluginPresetFileName(), UTF8ToWide(temp.Path() + "/LutPreset7.chp"));
  EXPECT_TRUE(SavePresetForPlugin());
  EXPECT_EQ(host.savedTo, UTF8ToWide(temp.Path() + "/LutPreset7.chp"));
  // Offset 16 is the hand-over flag: the link raises it after a successful save and the plug-in
  // clears it once it has the preset.
  EXPECT_EQ(peer.Ask("get img 16"), "1");
  EXPECT_EQ(host.calls, std::vector<std::string>{"SetUnmodified"});

  host.savedTo.clear();
  EXPECT_FALSE(SavePresetForPlugin());  // the plug-in has not taken it yet
  EXPECT_TRUE(PresetHandOverPending);
  EXPECT_TRUE(host.savedTo.empty());

  // Cleared, plug-in busy past the (shortened) wait: written anyway.
  ASSERT_EQ(peer.Ask("set img 16 0"), "ok");
  ASSERT_EQ(peer.Ask("set img 8 1"), "ok");
  // Offset 8 is the plug-in's busy flag, which stays at 1 here, so the wait runs out. The round
  // count is a global and is set back right after the call for later tests.
  PluginBusyWaitRounds = 3;
  EXPECT_TRUE(SavePresetForPlugin());
  PluginBusyWaitRounds = 100;
  EXPECT_FALSE(PresetHandOverPending);
  EXPECT_FALSE(host.savedTo.empty());

  // A failed save leaves the flag at 0 for the next try.
  ASSERT_EQ(peer.Ask("set img 16 0"), "ok");
  ASSERT_EQ(peer.Ask("set img 8 0"), "ok");
  host.saveResult = false;
  EXPECT_FALSE(SavePresetForPlugin());
  // Raising the flag after a failed save would announce a preset file that was not written.
  EXPECT_EQ(peer.Ask("get img 16"), "0");
  if (oldTemp)
    ::setenv("TEMP", saved.c_str(), 1);
  else
    ::unsetenv("TEMP");
}

TEST_F(PluginLinkTest, CaptionTextIsBoundedByItsField) {
  MakeBoth();
  // 64 writes of four bytes fill offsets 20 to 275 with the letter A and leave no terminator, so
  // the text's length has to come from the field's size.
  for (int off = 20; off < 276; off += 4) ASSERT_EQ(peer.Ask("set img " + std::to_string(off) + " 1094795585"), "ok");
  EXPECT_EQ(PluginCaptionText(), std::string(256, 'A'));
}

TEST(NamedEventTest, PeerReadsSetAndResetThroughTheSemaphoreValue) {
  PluginPeer peer;
  ASSERT_TRUE(peer.Running());
  const std::string name = TestName("idle");
  TNamedEvent event;
  int error = 0;
  ASSERT_TRUE(event.Create(name, true, error)) << error;
  EXPECT_EQ(peer.Ask("sem " + name), "1");
  event.Set();
  event.Set();
  // The semaphore is kept at 0 or 1 like an event. If the second Set counted up to 2, the single
  // Reset below would leave it set.
  EXPECT_EQ(peer.Ask("sem " + name), "1");  // set twice is still 1
  event.Reset();
  EXPECT_EQ(peer.Ask("sem " + name), "0");
  EXPECT_FALSE(event.IsSet());
  // Resetting an event that is already clear must return at once rather than wait, and the
  // following Set must still work.
  event.Reset();
  event.Set();
  EXPECT_TRUE(event.IsSet());
  event.Close();
  EXPECT_EQ(peer.Ask("sem " + name), "-1");  // the creator removed the name
}

TEST(PluginLinkInternals, NameIsCutAtACharacterBoundary) {
  using plugin_internal::Utf8BytePrefix;
  EXPECT_EQ(Utf8BytePrefix("abc", 256), "abc");
  // The last character takes three bytes, so a limit of 4 would keep two of them; the cut moves
  // back to 2. With a limit of 5 it fits whole.
  EXPECT_EQ(Utf8BytePrefix("ab\xE2\x82\xAC", 4), "ab");
  EXPECT_EQ(Utf8BytePrefix("ab\xE2\x82\xAC", 5), "ab\xE2\x82\xAC");
  // When even the first character is longer than the limit, the result is empty rather than a
  // broken sequence.
  EXPECT_EQ(Utf8BytePrefix("\xF0\x9F\x98\x80x", 3), "");
}

}  // namespace
}  // namespace chromlet
