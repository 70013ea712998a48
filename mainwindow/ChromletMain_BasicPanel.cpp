#include "mainwindow/ChromletMain_BasicPanel.h"

#include "colour/ImagesStrings.h"
#include "platform/Translation.h"

namespace chromlet {

std::string WhiteBalanceRefusal(uint32_t colour) {
  const uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
  if (r >= kWhiteBalanceDarkByte && g >= kWhiteBalanceDarkByte && b >= kWhiteBalanceDarkByte) return {};
  if (r < kWhiteBalanceDarkByte && g < kWhiteBalanceDarkByte && b < kWhiteBalanceDarkByte) {
    std::string text;
    FormatColorTextBGRA(colour, 0, nullptr, 2.2f, text);
    return _("Can't calculate white balance for this point: color is too dark for white balance: ") + text;
  }
  return _("Can't calculate white balance for this point: color is too saturated for white balance");
}

}  // namespace chromlet
