// MIDI controller input: one input port of the ALSA sequencer through RtMidi. The port's
// receive thread packs each message of 1 to 3 bytes into 32 bits (status in bits 0-7, first
// data byte in 8-15, second in 16-23) and posts it to the main thread (PostToMainThread), which
// applies control changes to the controllers array. Posting never waits, so closing the port
// (which joins the receive thread) cannot deadlock; posts that arrive after CloseMidiIn are
// dropped. Device number n is port n - 1; 0 means no device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace chromlet {

class TControllersArray;

// One MIDI input port. Errors are RtMidi's error types (RtMidiError::Type).
class TMidiInPort {
 public:
  using TReceiver = void (*)(const uint8_t* bytes, size_t count, void* user);
  virtual ~TMidiInPort() = default;
  virtual int PortCount(unsigned& count) = 0;  // 0 or an error type
  virtual int OpenPort(unsigned port) = 0;
  // The port's name as the driver gives it; an error type or 0. Ports without names say so.
  virtual int PortName(unsigned port, std::string& name) {
    name.clear();
    (void)port;
    return 0;
  }
  // Starts delivery to receiver on the port's own thread.
  virtual int SetReceiver(TReceiver receiver, void* user) = 0;
  // Stops delivery; returns after the last receive call has ended.
  virtual void ClosePort() = 0;
};

// Makes a port object, or nullptr with an error type (8, the driver's: no ALSA sequencer).
using TMidiInFactory = std::unique_ptr<TMidiInPort> (*)(int& error);
std::unique_ptr<TMidiInPort> CreateRtMidiInPort(int& error);
// The factory the listener uses; tests put their own source here.
extern TMidiInFactory MidiInFactory;

// The input ports' names through a port of the factory, in port order; empty when the factory
// gives no port or counting fails. A port whose name cannot be read gets "Error <type> getting
// device <i>".
std::vector<std::string> ListMidiInPorts();

// 1 to 3 bytes packed as above; false for other lengths.
bool PackMidiMessage(const uint8_t* bytes, size_t count, uint32_t& packed);

class TChromletMIDIListener {
 public:
  TChromletMIDIListener();
  // Stops and closes an open device first, so that nothing arrives afterwards.
  ~TChromletMIDIListener();
  TChromletMIDIListener(const TChromletMIDIListener&) = delete;
  TChromletMIDIListener& operator=(const TChromletMIDIListener&) = delete;

  uint32_t DeviceNumber = 0;                 // "MIDIDevice"; 0: no device
  TControllersArray* Controllers = nullptr;  // the main window's

  bool OpenMidiIn(bool reportErrors);
  void CloseMidiIn();
  bool RestartMidiIn();
  bool IsOpen() const { return port_ != nullptr; }
  // Main thread: a control change on any channel nudges the mapped controller by d / 100
  // (d = v for v ≤ 64, else v - 128). Anything else, and data bytes of 128 or more, is ignored.
  void HandleMidiMessage(uint32_t packed);

 private:
  struct TSession;
  static void Receive(const uint8_t* bytes, size_t count, void* user);

  std::unique_ptr<TMidiInPort> port_;
  std::shared_ptr<TSession> session_;
};

}  // namespace chromlet
