// TImageVBPP: an image held either as 8-bit TImage32 or as 16-bit TImage64, so a 16-bit file
// keeps its depth through the pipeline. The depth in use is not stored: the 16-bit record when
// it has data, else the 8-bit one. A row view (ViewRows) shares another object's buffers, owns
// nothing and frees nothing, also when it is destroyed.
#pragma once

#include <cstdint>

#include "core/Images.h"
#include "core/Images64.h"

namespace chromlet {

class TImageVBPP {
 public:
  TImage32 Image32;
  TImage64 Image64;

  TImageVBPP();
  ~TImageVBPP();
  TImageVBPP(const TImageVBPP&) = delete;
  TImageVBPP& operator=(const TImageVBPP&) = delete;

  void Dispose();
  void Realloc(int32_t width, int32_t height, bool sixteenBits);
  bool IsEmpty() const;
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  int32_t GetSize() const;

  // Each hands the work to the record in use (16-bit first).
  void CopyToImage32(TImage32& destination) const;
  void CopyFromImage64(const TImage64& source);
  void RotateClockwise();
  void RotateCounterClockwise();
  void FlipVertical();
  void FlipHorizontal();
  void HalfSize();
  void SetAlpha(int32_t alpha);  // 16-bit only
  void InvertAlpha();            // 16-bit only
  TRGBAPixel64 AverageDarkest(int32_t count) const;  // 16-bit only, else zero
  TRGBAPixel64 GetAverageColor(int32_t x, int32_t y, int32_t radius) const;

  // Points view at rows first … first + count − 1 of this object (both depths); the view
  // shares the pixels, so a worker writing into it writes into this object.
  void ViewRows(TImageVBPP& view, int32_t firstRow, int32_t rowCount) const;
  bool IsView() const { return isView_; }

 private:
  bool isView_ = false;
};

}  // namespace chromlet
