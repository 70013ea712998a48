/*
 * Turns packed colours into text for the Basic panel: the reason a picked point cannot be
 * balanced, and the custom colour entries of the colour dialog.
 */
#include "mainwindow/ChromletMain_BasicPanel.h"

#include <cstdio>

#include "colour/ImagesStrings.h"
#include "platform/Translation.h"

namespace chromlet {

std::string WhiteBalanceRefusal(uint32_t colour) {
  const uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
  // One low channel is enough to refuse. (200, 120, 3) fails here but is not dark throughout, so
  // it gets the saturated message.
  if (r >= kWhiteBalanceDarkByte && g >= kWhiteBalanceDarkByte && b >= kWhiteBalanceDarkByte) return {};
  if (r < kWhiteBalanceDarkByte && g < kWhiteBalanceDarkByte && b < kWhiteBalanceDarkByte) {
    std::string text;
    FormatColorTextBGRA(colour, 0, nullptr, 2.2f, text);
    return _("Can't calculate white balance for this point: color is too dark for white balance: ") + text;
  }
  return _("Can't calculate white balance for this point: color is too saturated for white balance");
}

std::vector<std::string> GlobalSwatchCustomColors(const std::vector<uint32_t>& globalColours) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < globalColours.size() && i < kCustomColourCount; ++i) {
    char hex[8];
    // The mask drops the top byte, so six digits and the terminator fit.
    std::snprintf(hex, sizeof hex, "%06X", unsigned(globalColours[i] & 0xFFFFFFu));
    texts.push_back(std::string("Color") + char('A' + i) + "=" + hex);
  }
  return texts;
}

}  // namespace chromlet
