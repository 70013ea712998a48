// The base of the LUT objects: a name, the level count and four owned float planes (R, G, B and
// a weight plane). Depends only on the core library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace chromlet {

class TLut;
using TLutChangeEvent = std::function<void(TLut* sender)>;

class TLut {
 public:
  TLut() = default;
  virtual ~TLut();
  TLut(const TLut&) = delete;
  TLut& operator=(const TLut&) = delete;

  std::u16string Name;
  std::u16string Author;
  int32_t NumLevels = 0;
  bool KeepContents = false;
  int32_t NumPoints = 0;
  float* PlaneR = nullptr;
  float* PlaneG = nullptr;
  float* PlaneB = nullptr;
  float* PlaneWeight = nullptr;
  float WhiteR = 0.0f;
  float WhiteG = 0.0f;
  float WhiteB = 0.0f;
  bool Valid = false;
  TLutChangeEvent OnChange;

  void FreeArrays();
  // Forgets the planes without freeing them (they were handed to another owner).
  static void SetNil(TLut* lut);
  void Clear();

 protected:
  // Four planes of count singles, all zero; false (and no plane) when memory runs out.
  bool AllocPlanes(int64_t count);
  void FireChange() {
    if (OnChange) OnChange(this);
  }
};

}  // namespace chromlet
