// CRC-64, base64/uuencode lines, byte order and the stopwatches.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>

#include "core/CRC64.h"
#include "core/MiscPortable.h"
#include "core/Motorola.h"
#include "core/PerformanceProfiling.h"
#include "core/UBase64.h"
#include "tests/core/TempFolder.h"

namespace chromlet {
namespace {

TEST(CRC64, KnownValues) {
  EXPECT_EQ(CalcCRC64("abc", 3), 0xD327F6B5E5D889D8ULL);
  // The catalogue's CRC-64/XZ check value is the complement of ours.
  EXPECT_EQ(~CalcCRC64("123456789", 9), 0x995DC9BBDF1939FAULL);
  EXPECT_EQ(CalcCRC64("", 0), 0xFFFFFFFFFFFFFFFFULL);
  EXPECT_EQ(CalcCRC64(nullptr, 5), 0u);
  uint64_t crc = 123;
  CRC64Update(nullptr, 3, crc);
  EXPECT_EQ(crc, 0u);
  // Continuing over pieces equals one pass.
  crc = ~uint64_t{0};
  CRC64Update("1234", 4, crc);
  CRC64Update("56789", 5, crc);
  EXPECT_EQ(crc, CalcCRC64("123456789", 9));
  EXPECT_EQ(CRC64Table()[1], 0xB32E4CBE03A75F6FULL);
  EXPECT_EQ(CRC64Table()[128], 0xC96C5795D7870F42ULL);
}

TEST(UBase64, EncodeDecodeEdgeCases) {
  const unsigned char one[] = {0xFB};
  const std::string line = Base64Encode(1, one, 1);
  EXPECT_EQ(line, "+w==");
  EXPECT_EQ(Base64Decode(1, line), std::string("\xFB", 1));
  EXPECT_EQ(Base64Encode(2, "Man", 3), "TWFu");
  EXPECT_EQ(Base64Decode(2, "TWFu"), "Man");
  EXPECT_EQ(Base64Decode(1, "TW E="), std::string("Ma\0", 3));  // the blank costs an extra zero byte
  // "=" ends the decoding early; the byte that already got 4 bits (0110) counts.
  EXPECT_EQ(Base64Decode(1, "TW=Fu"), "M\x60");
  EXPECT_EQ(Base64Decode(1, ""), "");
  EXPECT_EQ(Base64Encode(1, nullptr, 0), "");
  EXPECT_EQ(PosOfNthOtherChar('=', "QUI=", -1), 3);
  EXPECT_EQ(PosOfNthOtherChar('=', "==ab", 0), 3);
  EXPECT_EQ(PosOfNthOtherChar('=', "==ab", 2), 4);
  EXPECT_EQ(PosOfNthOtherChar('=', "====", 1), 0);
  // The extremes of n count past every character instead of overflowing.
  EXPECT_EQ(PosOfNthOtherChar('c', "\x0c" "c", INT_MIN), 0);
  EXPECT_EQ(PosOfNthOtherChar('c', "\x0c" "c", INT_MAX), 0);
  EXPECT_EQ(PosOfNthOtherChar('=', "a=", INT_MIN + 1), 0);
}

TEST(UBase64, UuencodeLine) {
  // The classic form of "Cat": length character "#", then "0V%T".
  EXPECT_EQ(Base64Encode(0, "Cat", 3), "#0V%T");
  EXPECT_EQ(Base64Decode(0, "#0V%T"), "Cat");
  const unsigned char zeros[] = {0, 0, 0};
  EXPECT_EQ(Base64Encode(0, zeros, 3), "#````");
  EXPECT_EQ(Base64Decode(0, "#    "), std::string(3, '\0'));  // a blank reads as 0
  EXPECT_EQ(Base64Decode(0, "~abc"), "");  // not a length character
}

TEST(UBase64, LinesAgainstCoreutils) {
  std::mt19937 random(7);
  std::string bytes(100, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  std::stringstream stream(bytes);
  stream.seekg(37);  // encoding rewinds first
  const auto lines = EncodeStreamBase64Lines(stream);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 60u);
  EXPECT_EQ(lines[1].size(), 60u);
  EXPECT_EQ(lines[2].size(), 16u);
  const auto decoded = DecodeBase64Lines(&lines);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->str(), bytes);
  EXPECT_EQ(decoded->tellp(), 100);
  EXPECT_EQ(DecodeBase64Lines(nullptr), nullptr);

  if (std::system("command -v base64 >/dev/null 2>&1") != 0) GTEST_SKIP() << "coreutils base64 missing";
  testing::TempFolder folder;
  const std::string input = folder.File("in.bin");
  ASSERT_TRUE(SaveStringToFile(input, bytes));
  std::string joined;
  for (const auto& l : lines) joined += l;
  // coreutils wraps at 76; -w0 gives one line to compare with our joined lines.
  const std::string command = "base64 -w0 '" + input + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string theirs;
  char buffer[512];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) theirs.append(buffer, got);
  pclose(pipe);
  // Each of our lines is padded on its own; only the last one pads, since 45 is a multiple of 3.
  EXPECT_EQ(joined, theirs);
  // And coreutils reads ours back.
  const std::string encoded = folder.File("in.b64");
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  ASSERT_TRUE(SaveStringToFile(encoded, text));
  const std::string back = folder.File("back.bin");
  ASSERT_EQ(std::system(("base64 -d '" + encoded + "' > '" + back + "'").c_str()), 0);
  std::string roundTrip;
  ASSERT_TRUE(LoadFileToString(back, roundTrip));
  EXPECT_EQ(roundTrip, bytes);
}

TEST(Motorola, Swaps) {
  EXPECT_EQ(Swap32(0x11223344u), 0x44332211u);
  EXPECT_EQ(Swap16(0x1122), 0x2211);
  EXPECT_EQ(SwapSigned16(static_cast<int16_t>(0x00FF)), static_cast<int16_t>(0xFF00));
}

TEST(PerformanceProfiling, StopwatchesStartNearZero) {
  TimerStart();
  const int32_t first = TimerElapsedMs();
  EXPECT_GE(first, 0);
  EXPECT_EQ(TimerLastLapMs.load(), first);
  Timer2Start();
  EXPECT_GE(Timer2ElapsedMs(), 0);
  TimerLap();
  EXPECT_GE(TimerLastLapMs.load(), 0);
}

}  // namespace
}  // namespace chromlet
