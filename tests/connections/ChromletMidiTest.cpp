// MIDI input: an injected port feeds messages from a second thread as the driver's thread
// would; the main-thread queue is drained by the test. RtMidi itself is tried as far as this
// machine allows (no ALSA sequencer here: it must report the driver's error).
#include "connections/ChromletMidi.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <RtMidi.h>

#include "grading/Controller.h"
#include "tests/support/MainThreadPump.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MainThreadPump;
using testing::MessageCapture;

// A control with a value in -10..10 that logs its number at every write.
class FakeController : public TController {
 public:
  // The log is borrowed and may be shared by many controls, so it has to outlive them; null means
  // no logging.
  explicit FakeController(std::vector<int>* log = nullptr) : log_(log) {}
  float value = 0.5f;
  int writes = 0;
  std::string GetName() const override { return "Fake"; }
  std::string GetText() const override { return ""; }
  std::string ClassName() const override { return "FakeController"; }
  float GetControllerValueS() override { return value; }
  void SetControllerValueS(float v) override {
    value = v < -10 ? -10 : v > 10 ? 10 : v;
    // Counted for every write, even one that leaves the value as it was, so zero proves that
    // nothing was called.
    ++writes;
    // The number and not the value, so a shared log shows the order of messages across controls.
    if (log_) log_->push_back(GetControllerNumber());
  }

 private:
  std::vector<int>* log_;
};

// Ties a control to a control-change number: with number 12 and midi 7, messages for control 7
// move controller 12. The tables are rebuilt last, after the entry they are made from has been
// written.
void Register(FakeController& c, TControllersArray& array, int number, int midi) {
  c.SetControllerNumber(number);
  c.SetControllersArray(&array);
  array.NumberToMidi[size_t(number)] = midi;
  array.RebuildMidiTables();
}

// The port a test drives: messages fed from its own thread, which ClosePort joins as RtMidi's
// closePort joins the driver's thread.
struct TInjected {
  unsigned ports = 2;
  // Zero is success; any other value is handed back by the step it is named after.
  int factoryError = 0, openError = 0, startError = 0;
  // Stays -1 until a port is asked for, which lets a test prove that no open was tried.
  int opened = -1;
  TMidiInPort::TReceiver receiver = nullptr;
  void* user = nullptr;
  // Destroying or overwriting a std::thread that was not joined ends the program, so ClosePort and
  // TearDown both join it.
  std::thread feeder;
  std::atomic<bool> stop{false};
  int closes = 0;

  // Call it only after a successful open, since the thread uses the receiver that SetReceiver
  // stored. A second Feed needs a ClosePort in between to join the first thread. The messages are
  // moved into the thread, so the caller's list may go.
  void Feed(std::vector<std::vector<uint8_t>> messages) {
    feeder = std::thread([this, messages = std::move(messages)] {
      for (const auto& m : messages) {
        if (stop) return;
        receiver(m.data(), m.size(), user);
      }
    });
  }
};
// The factory is a plain function and cannot capture the test's state, so it finds it here.
TInjected* gInjected = nullptr;

// Keeps nothing itself and writes everything to gInjected, so a test can still read the calls
// after the listener has dropped its port.
class InjectedPort : public TMidiInPort {
 public:
  int PortCount(unsigned& count) override {
    count = gInjected->ports;
    return 0;
  }
  int OpenPort(unsigned port) override {
    gInjected->opened = int(port);
    return gInjected->openError;
  }
  int SetReceiver(TReceiver receiver, void* user) override {
    gInjected->receiver = receiver;
    gInjected->user = user;
    return gInjected->startError;
  }
  void ClosePort() override {
    ++gInjected->closes;
    // A port may close without ever having been fed, as after a start error, and joining a thread
    // that never ran throws.
    if (gInjected->feeder.joinable()) gInjected->feeder.join();
  }
};

// The error is written on success too, as 0, and a null port goes with every other value.
std::unique_ptr<TMidiInPort> MakeInjected(int& error) {
  error = gInjected->factoryError;
  return error ? nullptr : std::make_unique<InjectedPort>();
}

class MidiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gInjected = &injected;
    MidiInFactory = &MakeInjected;
  }
  // The order matters: the listener goes first, because its port still reaches the test's state
  // through gInjected. Only then is any remaining feeder joined, the real factory put back and the
  // pointer cleared.
  void TearDown() override {
    listener.reset();
    if (injected.feeder.joinable()) injected.feeder.join();
    MidiInFactory = &CreateRtMidiInPort;
    gInjected = nullptr;
  }
  TInjected injected;
  MessageCapture messages;
  TControllersArray array;
  std::unique_ptr<TChromletMIDIListener> listener = std::make_unique<TChromletMIDIListener>();
};

// Status goes in the low byte with the data bytes above it, so Packed(0xB0, 7, 1) is 0x0107B0.
uint32_t Packed(uint8_t status, uint8_t data1, uint8_t data2) {
  return uint32_t(status) | uint32_t(data1) << 8 | uint32_t(data2) << 16;
}

// The value byte is a signed step in hundredths: 1 to 64 go up, and 65 to 127 count as the byte
// less 128. So 65 gives -63, or -0.63, and 127 gives -0.01. The low four bits of the status are
// the channel and make no difference.
TEST_F(MidiTest, ValueBytesNudgeTheMappedControllerOnAnyChannel) {
  FakeController c;
  Register(c, array, 12, 7);
  listener->Controllers = &array;
  struct TCase { uint8_t status, value; float change; };
  const TCase cases[] = {{0xB0, 1, 0.01f},   {0xB0, 64, 0.64f}, {0xB0, 65, -0.63f},
                         {0xB0, 127, -0.01f}, {0xB0, 0, 0.0f},   {0xBF, 1, 0.01f},
                         {0xB5, 127, -0.01f}};
  for (const TCase& t : cases) {
    SCOPED_TRACE(std::to_string(t.status) + " " + std::to_string(t.value));
    c.value = 0.5f;
    listener->HandleMidiMessage(Packed(t.status, 7, t.value));
    EXPECT_NEAR(c.value, 0.5f + t.change, 1e-6f);
  }
  // Not a control change, a data byte with its high bit, or no controller for it: nothing.
  c.writes = 0;
  // With the high bit masked off, 0x87 would be control 7 and 0x81 a step of 1, so careless
  // masking would show as a write. Control 8 has nobody registered.
  for (const uint32_t m : {Packed(0x90, 7, 1), Packed(0xA0, 7, 1), Packed(0xE0, 7, 1),
                           Packed(0xB0, 8, 1), Packed(0xB0, 0x87, 1), Packed(0xB0, 7, 0x81),
                           uint32_t(0xB0), uint32_t(0xF8)})
    listener->HandleMidiMessage(m);
  EXPECT_EQ(c.writes, 0);
  listener->Controllers = nullptr;
  // The same message moves the control while the table is set; without a table it must be ignored,
  // not followed through null.
  listener->HandleMidiMessage(Packed(0xB0, 7, 1));
  EXPECT_EQ(c.writes, 0);
}

TEST_F(MidiTest, MessagesFromTheDriverThreadArriveOnTheMainThreadInOrder) {
  MainThreadPump pump;
  // Declared before the controls that write to it, so it outlives them.
  std::vector<int> log;
  std::vector<std::unique_ptr<FakeController>> controls;
  for (int i = 0; i < 100; ++i) {
    controls.push_back(std::make_unique<FakeController>(&log));
    Register(*controls.back(), array, i + 1, i + 1);  // control-change 0 cannot be assigned
  }
  listener->Controllers = &array;
  listener->DeviceNumber = 2;
  ASSERT_TRUE(listener->OpenMidiIn(true));
  EXPECT_EQ(injected.opened, 1);  // device n is port n - 1
  std::vector<std::vector<uint8_t>> feed;
  std::vector<int> want;
  for (int k = 0; k < 1000; ++k) {
    // 37 and 100 share no factor, so each run of 100 messages hits every control once in a
    // scrambled order: 1, 38, 75, 12 and so on. Swapped neighbours would therefore show in the
    // log.
    const int cc = 1 + (k * 37) % 100;
    feed.push_back({0xB3, uint8_t(cc), 1});
    want.push_back(cc);
    if (k % 100 == 0) feed.push_back({0x90, uint8_t(cc), 100});  // ignored on the way
    if (k % 250 == 0) feed.push_back({0xF0, 1, 2, 3, 0xF7});     // not 1-3 bytes: dropped
  }
  injected.Feed(feed);
  // Posted messages run only while this thread pumps. The time is an upper limit; the wait ends as
  // soon as the log is long enough, and the comparison then checks the order.
  EXPECT_TRUE(pump.PumpUntil([&] { return log.size() >= want.size(); }, 20000));
  EXPECT_EQ(log, want);
  listener->CloseMidiIn();
  EXPECT_FALSE(listener->IsOpen());
}

TEST_F(MidiTest, NothingIsAppliedAfterCloseEvenWhenPostedBefore) {
  MainThreadPump pump;
  FakeController c;
  Register(c, array, 3, 10);
  listener->Controllers = &array;
  listener->DeviceNumber = 1;
  ASSERT_TRUE(listener->OpenMidiIn(false));
  injected.Feed(std::vector<std::vector<uint8_t>>(1000, {0xB0, 10, 1}));
  // Closing joins the feeding thread while its posts wait unpumped: posting must not block.
  listener->CloseMidiIn();
  EXPECT_EQ(injected.closes, 1);
  // Gives posts that are still queued their chance to run; the count staying at zero shows that
  // they were dropped.
  pump.PumpFor(50);
  EXPECT_EQ(c.writes, 0);

  // Posts still queued when the listener itself goes are dropped too.
  ASSERT_TRUE(listener->OpenMidiIn(false));
  // Starting another feeder is allowed because CloseMidiIn joined the first one.
  injected.Feed(std::vector<std::vector<uint8_t>>(200, {0xB0, 10, 1}));
  listener.reset();
  // The queued posts now outlive the listener they were meant for, so they must notice that and
  // not touch it.
  pump.PumpFor(50);
  EXPECT_EQ(c.writes, 0);
}

TEST_F(MidiTest, OpenAndStartErrorsAreReportedAsTheListenerSays) {
  listener->DeviceNumber = 0;
  EXPECT_FALSE(listener->OpenMidiIn(true));  // no device
  // Device 0 means none, so the port is not even asked.
  EXPECT_EQ(injected.opened, -1);

  listener->DeviceNumber = 3;  // port 2 of 2
  EXPECT_FALSE(listener->OpenMidiIn(false));
  // A device that does not exist is reported only when the caller asks for it, unlike the factory
  // and open errors below.
  EXPECT_TRUE(MessageCapture::Texts().empty());
  EXPECT_FALSE(listener->OpenMidiIn(true));
  EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{"MIDI In Open error 2 - Device id invalid"});
  EXPECT_FALSE(listener->IsOpen());
  MessageCapture::Clear();

  listener->DeviceNumber = 2;
  injected.factoryError = 8;
  EXPECT_FALSE(listener->OpenMidiIn(false));  // reported whether asked or not
  injected.factoryError = 0;
  injected.openError = 9;
  EXPECT_FALSE(listener->OpenMidiIn(false));
  EXPECT_EQ(MessageCapture::Texts(),
            (std::vector<std::string>{"MIDI In Open error 8", "MIDI In Open error 9"}));
  MessageCapture::Clear();

  injected.openError = 0;
  injected.startError = 7;
  EXPECT_FALSE(listener->OpenMidiIn(true));
  EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{"MIDI In Start error 7"});
  // A port that opened but cannot start is closed again, not left looking open.
  EXPECT_FALSE(listener->IsOpen());
  EXPECT_EQ(injected.closes, 1);
  injected.startError = 0;
  // With the fault gone, a restart opens the same device again; the failed start has left nothing
  // in its way.
  EXPECT_TRUE(listener->RestartMidiIn());
  EXPECT_TRUE(listener->IsOpen());
}

TEST(MidiPackingTest, OneToThreeBytes) {
  uint32_t packed = 0;
  const uint8_t bytes[] = {0xB2, 0x15, 0x41, 0x00};
  EXPECT_TRUE(PackMidiMessage(bytes, 3, packed));
  EXPECT_EQ(packed, 0x004115B2u);
  EXPECT_TRUE(PackMidiMessage(bytes, 1, packed));
  // The two upper bytes are clear, although packed still held the three-byte message before the
  // call.
  EXPECT_EQ(packed, 0xB2u);
  EXPECT_FALSE(PackMidiMessage(bytes, 0, packed));
  EXPECT_FALSE(PackMidiMessage(bytes, 4, packed));
}

// Tells only that the device node exists, not that this user may open it.
bool HasSequencer() { return ::access("/dev/snd/seq", F_OK) == 0; }

// The next test has the opposite condition, so on a given machine one of the two runs and the
// other is skipped.
TEST(RtMidiTest, WithoutTheSequencerOpeningReportsTheDriversError) {
  if (HasSequencer()) GTEST_SKIP() << "this machine has an ALSA sequencer";
  MessageCapture messages;
  TChromletMIDIListener listener;
  listener.DeviceNumber = 1;
  // RtMidi cannot make its ALSA client: its error type, reported even unasked.
  EXPECT_FALSE(listener.OpenMidiIn(false));
  EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{"MIDI In Open error 8"});
  EXPECT_FALSE(listener.IsOpen());
}

TEST(RtMidiTest, AVirtualPortDrivesAController) {
  if (!HasSequencer()) GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq)";
  MainThreadPump pump;
  TControllersArray array;
  FakeController c;
  Register(c, array, 5, 74);
  RtMidiOut out(RtMidi::LINUX_ALSA, "Chromlet test");
  out.openVirtualPort("chromlet-test-out");
  RtMidiIn probe(RtMidi::LINUX_ALSA, "Chromlet probe");
  // The count serves as "not found": no valid index equals it, so the assertion after the loop
  // catches a missing port.
  unsigned port = probe.getPortCount();
  for (unsigned i = 0; i < probe.getPortCount(); ++i)
    if (probe.getPortName(i).find("chromlet-test-out") != std::string::npos) port = i;
  ASSERT_LT(port, probe.getPortCount());
  TChromletMIDIListener listener;
  listener.Controllers = &array;
  listener.DeviceNumber = port + 1;
  ASSERT_TRUE(listener.OpenMidiIn(true));
  const std::vector<unsigned char> message = {0xB0, 74, 10};
  out.sendMessage(&message);
  EXPECT_TRUE(pump.PumpUntil([&] { return c.writes > 0; }, 5000));
  // Value byte 10 is a step of +0.10 from the starting 0.5.
  EXPECT_NEAR(c.value, 0.6f, 1e-6f);
  listener.CloseMidiIn();
  // One device past the last port there is.
  listener.DeviceNumber = probe.getPortCount() + 1;
  EXPECT_FALSE(listener.OpenMidiIn(false));
}

}  // namespace
}  // namespace chromlet
