// The byte layout the colour-pair fuzz target reads: byte 0 the method, byte 1 option bits
// (1 interpolate only, 2 smooth, 4 low-saturation share 0.15), then per pair 8 little-endian
// float32 (source R, G, B, weight, destination R, G, B, weight) and one flag byte (bit 0
// neutral). At most kMaxPairs pairs are read, so that one input stays fast.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace chromlet::fuzz {

constexpr size_t kMaxPairs = 40;
constexpr size_t kPairBytes = 8 * 4 + 1;

struct FuzzPair {
  float Source[4];
  float Destination[4];
  bool Neutral;
};

inline std::string EncodeColorPairs(uint8_t method, uint8_t options, const std::vector<FuzzPair>& pairs) {
  std::string out;
  out.push_back(char(method));
  out.push_back(char(options));
  for (const auto& p : pairs) {
    char bytes[32];
    std::memcpy(bytes, p.Source, 16);
    std::memcpy(bytes + 16, p.Destination, 16);
    out.append(bytes, 32);
    out.push_back(char(p.Neutral ? 1 : 0));
  }
  return out;
}

inline bool DecodeColorPairs(const uint8_t* data, size_t size, uint8_t& method, uint8_t& options,
                             std::vector<FuzzPair>& pairs) {
  if (size < 2) return false;
  method = data[0];
  options = data[1];
  const size_t count = std::min((size - 2) / kPairBytes, kMaxPairs);
  pairs.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = data + 2 + i * kPairBytes;
    std::memcpy(pairs[i].Source, p, 16);
    std::memcpy(pairs[i].Destination, p + 16, 16);
    pairs[i].Neutral = p[32] & 1;
  }
  return true;
}

}  // namespace chromlet::fuzz
