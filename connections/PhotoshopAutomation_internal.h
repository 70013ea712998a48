// Internals of PhotoshopAutomation for its tests.
#pragma once

#include <string>
#include <string_view>

namespace chromlet::photoshop_internal {

// The text as the inside of a JavaScript string literal: backslash, both quotes, line breaks
// (LF, CR, U+2028, U+2029) and other control characters escaped; everything else unchanged.
std::string JsStringEscape(std::string_view text);

// The template texts, placeholders unreplaced.
std::string_view AddLutTemplateHead(bool shiftHeld);
std::string_view AddLutTemplateTail(bool shiftHeld);
std::string_view GetImageTemplate(bool shiftHeld);
std::string_view PlaceImageTemplate();
std::string_view AfterEffectsFrameTemplate();

}  // namespace chromlet::photoshop_internal
