// Internals of ChromletSharedMemory for its tests and fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/UnicodeText.h"

namespace chromlet::plugin_internal {

// Uses a block of this process as the image block (nullptr detaches); size may be anything.
void AttachImageBlock(uint8_t* block, size_t size);

// The longest prefix of text of at most maxBytes bytes that does not cut a UTF-8 character.
inline std::string Utf8BytePrefix(std::string_view text, size_t maxBytes) {
  return CutUTF8(text, maxBytes);
}

}  // namespace chromlet::plugin_internal
