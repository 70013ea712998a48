// Objects shared with another process by name: a memory segment that a peer created (opened,
// never created here) and a named event on a POSIX semaphore that this program creates and a
// peer reads. POSIX names are "/" + the given name. No toolkit, no core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include <semaphore.h>

namespace chromlet {

// A whole shared segment made by a peer, mapped shared and read-write.
class TSharedMemoryView {
 public:
  enum class TOpenResult {
    Opened,
    NotFound,     // the segment cannot be opened (errno in error)
    MapFailed,    // of another user, shorter than asked, or mmap failed (errno in error)
  };

  TSharedMemoryView() = default;
  ~TSharedMemoryView() { Close(); }
  TSharedMemoryView(const TSharedMemoryView&) = delete;
  TSharedMemoryView& operator=(const TSharedMemoryView&) = delete;

  // Maps the first size bytes of the segment. A segment owned by another user gives EPERM,
  // one shorter than size EINVAL; both count as MapFailed.
  TOpenResult Open(const std::string& name, size_t size, int& error);
  void Close();
  bool IsOpen() const { return data_ != nullptr; }
  uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// A manual-reset event: the semaphore's value is 1 while set and 0 while reset, so a peer
// reads the state with sem_getvalue (or waits for it with sem_wait followed by sem_post).
// Set posts only at 0; Reset takes the value back to 0. The creator unlinks the name on Close.
class TNamedEvent {
 public:
  TNamedEvent() = default;
  ~TNamedEvent() { Close(); }
  TNamedEvent(const TNamedEvent&) = delete;
  TNamedEvent& operator=(const TNamedEvent&) = delete;

  // Creates the semaphore (mode 0600) or opens an existing one of that name, then sets or
  // resets it as asked. False with errno in error when it cannot.
  bool Create(const std::string& name, bool initiallySet, int& error);
  void Close();
  bool IsOpen() const { return sem_ != nullptr; }
  void Set();
  void Reset();
  bool IsSet() const;

 private:
  sem_t* sem_ = nullptr;
  std::string name_;
  mutable std::mutex lock_;  // keeps Set and Reset of this process from racing to a value of 2
};

}  // namespace chromlet
