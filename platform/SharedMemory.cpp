/*
 * Attaches to a peer's memory segment and publishes an on/off state through a named semaphore.
 * Open checks a segment's owner and size before mapping it, and data_ is set only when the mapping
 * succeeds. Create opens the semaphore and then forces the requested state through Set or Reset.
 * Those two, IsSet and Close hold one mutex, which orders threads of this process only.
 */
#include "platform/SharedMemory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace chromlet {

namespace {
std::string PosixName(const std::string& name) { return "/" + name; }
}  // namespace

TSharedMemoryView::TOpenResult TSharedMemoryView::Open(const std::string& name, size_t size,
                                                       int& error) {
  Close();
  error = 0;
  const int fd = ::shm_open(PosixName(name).c_str(), O_RDWR, 0);
  if (fd < 0) {
    error = errno;
    return TOpenResult::NotFound;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (info.st_uid != ::geteuid()) {
    error = EPERM;
  } else if (info.st_size < 0 || uint64_t(info.st_size) < uint64_t(size) || size == 0) {
    // Touching mapped pages beyond the segment's end would raise SIGBUS, and mmap refuses a zero
    // length.
    error = EINVAL;
  } else {
    void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
      error = errno;
    } else {
      data_ = static_cast<uint8_t*>(view);
      size_ = size;
    }
  }
  ::close(fd);  // the mapping keeps the segment
  return data_ ? TOpenResult::Opened : TOpenResult::MapFailed;
}

void TSharedMemoryView::Close() {
  if (data_) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

bool TNamedEvent::Create(const std::string& name, bool initiallySet, int& error) {
  Close();
  error = 0;
  // The mode is the file's even under a wider umask: created 0600 for this user only.
  sem_t* sem = ::sem_open(PosixName(name).c_str(), O_CREAT, 0600, initiallySet ? 1u : 0u);
  if (sem == SEM_FAILED) {
    error = errno;
    return false;
  }
  sem_ = sem;
  name_ = name;
  // sem_open ignores the initial value when the semaphore already exists, so the state is set
  // explicitly.
  if (initiallySet)
    Set();
  else
    Reset();
  return true;
}

void TNamedEvent::Close() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!sem_) return;
  ::sem_close(sem_);
  ::sem_unlink(PosixName(name_).c_str());
  sem_ = nullptr;
  name_.clear();
}

void TNamedEvent::Set() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!sem_) return;
  int value = 0;
  // POSIX allows a negative value while threads wait, hence the test for zero or less.
  if (::sem_getvalue(sem_, &value) == 0 && value <= 0) ::sem_post(sem_);
}

void TNamedEvent::Reset() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!sem_) return;
  // Takes the count down one at a time until sem_trywait fails, normally because it reached 0.
  while (::sem_trywait(sem_) == 0) {
  }
}

bool TNamedEvent::IsSet() const {
  std::lock_guard<std::mutex> hold(lock_);
  int value = 0;
  return sem_ && ::sem_getvalue(sem_, &value) == 0 && value > 0;
}

}  // namespace chromlet
