// Image records (TImage32, TImage64, TImage96, TImage128) free nothing themselves: a local
// record is disposed when its scope ends, and the main window's picture records dispose theirs.
#pragma once

#include <tuple>

namespace chromlet {

template <typename... Images>
class TDisposeAtEnd {
 public:
  explicit TDisposeAtEnd(Images&... images) : held_(images...) {}
  ~TDisposeAtEnd() {
    std::apply([](auto&... image) { (image.Dispose(), ...); }, held_);
  }
  TDisposeAtEnd(const TDisposeAtEnd&) = delete;
  TDisposeAtEnd& operator=(const TDisposeAtEnd&) = delete;

 private:
  std::tuple<Images&...> held_;
};

}  // namespace chromlet
