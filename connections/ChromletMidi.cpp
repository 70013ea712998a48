/*
 * Turns control changes from one MIDI input port into small steps of the mapped controllers. The
 * port class wraps RtMidi and turns its exceptions into error numbers; the listener opens a port,
 * gives it a receive function and shares a session object with the posts it queues. Bytes arrive
 * on the port's own thread, are packed there and go to the main thread, where the session tells
 * whether the listener still listens. The port must be closed before the session is released,
 * since the receive function reaches the session through a raw pointer.
 */
#include "connections/ChromletMidi.h"

#include <string>
#include <vector>

#include <RtMidi.h>

#include "core/ShowMessageUniversal.h"
#include "grading/Controller.h"
#include "platform/MainThread.h"

namespace chromlet {

namespace {

class TRtMidiInPort : public TMidiInPort {
 public:
  explicit TRtMidiInPort(std::unique_ptr<RtMidiIn> in) : in_(std::move(in)) {}
  // Covers a port released while still open. After an earlier ClosePort, receiving_ is false and
  // the callback is not cancelled twice.
  ~TRtMidiInPort() override { ClosePort(); }

  int PortCount(unsigned& count) override {
    return Guard([&] { count = in_->getPortCount(); });
  }
  int OpenPort(unsigned port) override {
    return Guard([&] { in_->openPort(port, "Chromlet MIDI In"); });
  }
  int PortName(unsigned port, std::string& name) override {
    return Guard([&] { name = in_->getPortName(port); });
  }
  int SetReceiver(TReceiver receiver, void* user) override {
    // Both fields are set before setCallback, because the receive thread may enter Callback as
    // soon as it is registered.
    receiver_ = receiver;
    user_ = user;
    const int error = Guard([&] { in_->setCallback(&TRtMidiInPort::Callback, this); });
    receiving_ = error == 0;
    return error;
  }
  void ClosePort() override {
    // closePort joins the receive thread; the callback is dropped afterwards.
    Guard([&] {
      in_->closePort();
      if (receiving_) in_->cancelCallback();
    });
    receiving_ = false;
  }

 private:
  // Runs one RtMidi call and returns 0 or the error type, so no exception leaves the port's
  // methods or its destructor.
  template <class F>
  static int Guard(F&& f) {
    try {
      f();
      return 0;
    } catch (const RtMidiError& e) {
      return int(e.getType());
    } catch (...) {
      return int(RtMidiError::UNSPECIFIED);
    }
  }
  static void Callback(double, std::vector<unsigned char>* message, void* user) {
    auto* self = static_cast<TRtMidiInPort*>(user);
    if (message && self->receiver_) self->receiver_(message->data(), message->size(), self->user_);
  }

  std::unique_ptr<RtMidiIn> in_;
  TReceiver receiver_ = nullptr;
  void* user_ = nullptr;
  bool receiving_ = false;
};

}  // namespace

// The port is only queried, not opened, and is released on return. A name that fails still takes
// its place in the list, so entry i stays the port of DeviceNumber i + 1.
std::vector<std::string> ListMidiInPorts() {
  std::vector<std::string> names;
  int error = 0;
  std::unique_ptr<TMidiInPort> port = MidiInFactory ? MidiInFactory(error) : nullptr;
  if (!port) return names;
  unsigned count = 0;
  if (port->PortCount(count) != 0) return names;
  for (unsigned i = 0; i < count; ++i) {
    std::string name;
    const int e = port->PortName(i, name);
    names.push_back(e == 0 ? name : "Error " + std::to_string(e) + " getting device " + std::to_string(i));
  }
  return names;
}

std::unique_ptr<TMidiInPort> CreateRtMidiInPort(int& error) {
  error = 0;
  try {
    return std::make_unique<TRtMidiInPort>(std::make_unique<RtMidiIn>(
        RtMidi::LINUX_ALSA, "Chromlet"));
  } catch (const RtMidiError& e) {
    error = int(e.getType());
  } catch (...) {
    error = int(RtMidiError::UNSPECIFIED);
  }
  return nullptr;
}

TMidiInFactory MidiInFactory = &CreateRtMidiInPort;

// The bytes B0 07 41 become 0x4107B0. When the result is false, packed keeps its former value.
bool PackMidiMessage(const uint8_t* bytes, size_t count, uint32_t& packed) {
  if (!bytes || count < 1 || count > 3) return false;
  packed = 0;
  for (size_t i = 0; i < count; ++i) packed |= uint32_t(bytes[i]) << (8 * i);
  return true;
}

// What a post carries besides the message: the listener while its device is open. Only the
// main thread reads or clears it.
struct TChromletMIDIListener::TSession {
  TChromletMIDIListener* Listener = nullptr;
};

TChromletMIDIListener::TChromletMIDIListener() = default;

TChromletMIDIListener::~TChromletMIDIListener() { CloseMidiIn(); }

void TChromletMIDIListener::Receive(const uint8_t* bytes, size_t count, void* user) {
  uint32_t packed = 0;
  if (!PackMidiMessage(bytes, count, packed)) return;
  // The session outlives the port (closed before it is released), so user stays valid here.
  std::shared_ptr<TSession> session = *static_cast<std::shared_ptr<TSession>*>(user);
  // The post holds its own reference, so the session lives until the post has run, even if the
  // listener is gone by then.
  PostToMainThread([session, packed] {
    if (session->Listener) session->Listener->HandleMidiMessage(packed);
  });
}

bool TChromletMIDIListener::OpenMidiIn(bool reportErrors) {
  if (DeviceNumber == 0) return false;
  CloseMidiIn();
  int error = 0;
  bool invalidDevice = false;
  std::unique_ptr<TMidiInPort> port = MidiInFactory ? MidiInFactory(error) : nullptr;
  if (port && error == 0) {
    unsigned count = 0;
    error = port->PortCount(count);
    // With 2 ports, device 2 opens port 1 and device 3 is invalid. Device 0 was turned away above,
    // so the subtraction cannot wrap.
    invalidDevice = error == 0 && DeviceNumber - 1 >= count;
    if (error == 0 && !invalidDevice) error = port->OpenPort(DeviceNumber - 1);
  } else if (error == 0) {
    error = int(RtMidiError::UNSPECIFIED);
  }
  if (invalidDevice) {
    if (reportErrors) ShowMessageProc("MIDI In Open error 2 - Device id invalid");
    return false;
  }
  if (error != 0) {
    ShowMessageProc("MIDI In Open error " + std::to_string(error));
    return false;
  }
  // The session must be complete before SetReceiver, as a message may arrive at once. The address
  // of the member itself is handed over, so session_ may change only while no port delivers.
  session_ = std::make_shared<TSession>();
  session_->Listener = this;
  port_ = std::move(port);
  const int started = port_->SetReceiver(&TChromletMIDIListener::Receive, &session_);
  if (started != 0) {
    CloseMidiIn();  // an opened port that delivers nothing is no open device
    if (reportErrors) ShowMessageProc("MIDI In Start error " + std::to_string(started));
    return false;
  }
  return true;
}

void TChromletMIDIListener::CloseMidiIn() {
  if (port_) {
    port_->ClosePort();  // no receive call runs after this
    port_.reset();
  }
  if (session_) session_->Listener = nullptr;  // posts still queued find no listener
  session_.reset();
}

bool TChromletMIDIListener::RestartMidiIn() {
  // Needed for device 0: OpenMidiIn then returns before its own close, and the old port would stay
  // open.
  if (IsOpen()) CloseMidiIn();
  return OpenMidiIn(true);
}

void TChromletMIDIListener::HandleMidiMessage(uint32_t packed) {
  const uint32_t status = packed & 0xFF;
  const uint32_t controller = (packed >> 8) & 0xFF;
  const uint32_t value = (packed >> 16) & 0xFF;
  // A data byte with its high bit set is a status byte, not MIDI data.
  if ((status & 0xF0) != 0xB0 || controller > 127 || value > 127 || !Controllers) return;
  // The range test comes before any use of the number, so a controller mapped to 0 or less, or to
  // kSlots or more, changes nothing.
  const int32_t number = Controllers->MidiToNumber[controller];
  if (number <= 0 || number >= TControllersArray::kSlots) return;
  // The value is a relative step: 1 adds 0.01, 64 adds 0.64, 65 becomes -63 and takes off 0.63,
  // 127 becomes -1 and takes off 0.01.
  const int32_t step = value <= 64 ? int32_t(value) : int32_t(value) - 128;
  const float current = Controllers->GetControllerValueSByNumber(number);
  Controllers->SetControllerValueSByNumber(number, float(double(current) + step / 100.0));
}

}  // namespace chromlet
