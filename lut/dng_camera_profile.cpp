/*
 * Reads and writes DNG camera profiles, which are laid out like a TIFF file: a byte-order mark, a
 * magic number and a directory of 12-byte entries. Loading takes two passes: ParseTag walks the
 * directory and stores small values at once, but for tables it notes just count and position, and
 * Load reads their contents afterwards. A tag of wrong type or count is logged in ParseLog and
 * skipped, whereas a value outside the data sets the stream's Failed flag and refuses the profile.
 * Saving builds the whole profile in memory before the file is written.
 */
#include "lut/dng_camera_profile.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <stdexcept>

#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "core/ShowMessageUniversal.h"
#include "lut/dng_tags.h"

namespace chromlet {

namespace {

std::string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// Entries of an H × S × V table times 3; a value no count can hold when a division is not
// positive or the product leaves 32 bits.
uint64_t TableValueCount(int32_t h, int32_t s, int32_t v) {
  // Divisions are read as unsigned 32-bit words and cast to signed, so a huge one arrives here as
  // a negative number.
  if (h <= 0 || s <= 0 || v <= 0) return UINT64_MAX;
  const uint64_t count = uint64_t(h) * uint64_t(s);
  if (count > 0xFFFFFFFFull) return UINT64_MAX;
  const uint64_t all = count * uint64_t(v) * 3;
  return all > 0xFFFFFFFFull ? UINT64_MAX : all;
}

}  // namespace

TDNGCameraProfile::TDNGCameraProfile() = default;
TDNGCameraProfile::~TDNGCameraProfile() = default;

// The index is 1 or 2, as in the tag names; another index reads as 0 here and is ignored by the
// setter.
int32_t TDNGCameraProfile::CalibrationIlluminant(int index) const {
  return index == 1 ? CalibrationIlluminant1 : index == 2 ? CalibrationIlluminant2 : 0;
}

void TDNGCameraProfile::SetCalibrationIlluminant(int index, int32_t value) {
  if (index == 1) CalibrationIlluminant1 = value;
  if (index == 2) CalibrationIlluminant2 = value;
}

TDNGMatrix TDNGCameraProfile::ForwardMatrix(int index) const {
  return index == 1 ? ForwardMatrix1 : index == 2 ? ForwardMatrix2 : TDNGMatrix{};
}

// The profile keeps ownership; the pointer dies when the table is replaced by a later load or the
// profile is destroyed.
TDNGHSVTable* TDNGCameraProfile::HueSatMap(int index) const {
  return index == 1 ? HueSatMap1.get() : index == 2 ? HueSatMap2.get() : nullptr;
}

// The profile may start in the middle of a stream: its offsets count from the position the stream
// has on entry, not from the stream's beginning.
bool TDNGCameraProfile::LoadFromStream(std::istream& stream) {
  TDNGFileStream s(stream);
  const int64_t base = s.Position();
  return base >= 0 && Load(s, base);
}

bool TDNGCameraProfile::LoadFromFile(const std::string& fileName) {
  TDNGFileStream s(fileName, TDNGFileStream::omRead);
  return !s.Failed && Load(s, 0);
}

// A refused load does not roll back: fields set by tags before the failure keep their new values,
// so the object should not be used as a profile after false.
bool TDNGCameraProfile::Load(TDNGFileStream& s, int64_t base) {
  // Every refusal gives one report line; the header's own lines stay in the header log too.
  auto refuse = [](const std::string& reason) {
    ShowMessageProc("Error loading DNG, " + reason);
    return false;
  };
  // Both valid marks consist of two equal bytes and read the same in either order; the setting
  // just makes the logged value of a wrong mark predictable.
  s.SetBigEndian(false);
  const uint16_t mark = s.GetUInt16();
  if (s.Failed) return refuse("file corrupt, header cut short");
  if (mark == 0x4D4D) {
    BigEndian = true;
  } else if (mark == 0x4949) {
    BigEndian = false;
  } else {
    HeaderLog.push_back("BO: " + Hex8(mark));
    return refuse("not a camera profile: " + HeaderLog.back());
  }
  s.SetBigEndian(BigEndian);
  const uint16_t magic = s.GetUInt16();
  if (s.Failed) return refuse("file corrupt, header cut short");
  if (magic != kDCPMagic) {
    HeaderLog.push_back("MN: " + Hex8(magic));
    return refuse("not a camera profile: " + HeaderLog.back());
  }
  const uint32_t ifd = s.GetUInt32();
  if (s.Failed) return refuse("file corrupt, header cut short");
  // The sum is formed in 64 bits so that a large offset cannot wrap round to a valid position. Two
  // bytes are the least needed, for the entry count.
  if (!s.Fits(uint64_t(base) + ifd, 2))
    return refuse("file corrupt, IFD offset outside the file: " + std::to_string(ifd));
  s.SetPosition(base + ifd);
  const uint32_t n = s.GetUInt16();
  if (s.Failed || n == 0) return refuse("file corrupt, no tags");
  if (n > kMaxEntries) return refuse("file corrupt, too many tags: " + std::to_string(n));
  // Each entry's position is computed afresh because ParseTag moves the stream away to the values.
  // With base 0 and the directory at 8, entry 3 starts at 8 + 2 + 36 = 46.
  for (uint32_t i = 0; i < n && !s.Failed; ++i) ParseTag(s, base, base + ifd + 2 + 12 * int64_t(i));
  // Second pass: the tables were created with their count and offset but without values. After a
  // failure nothing more is read.
  for (TDNGHSVTable* table : {HueSatMap1.get(), HueSatMap2.get(), LookTable.get()})
    if (table && table->TagCount > 0 && !s.Failed) s.ReadHSVTableData(*table);
  if (ToneCurve && ToneCurve->TagCount > 0 && !s.Failed) s.ReadHVTableData(*ToneCurve);
  return !s.Failed || refuse("file corrupt, entries or values outside the file");
}

void TDNGCameraProfile::ReadMatrixTag(TDNGFileStream& s, uint16_t tag, uint16_t type, uint32_t count) {
  const std::string prefix = "Matrix (" + std::to_string(tag) + "): ";
  if (!TDNGFileStream::CheckTagType(type, ttSRational)) {
    ParseLog.push_back(prefix + "INVALID TAG TYPE");
    return;
  }
  // The first matrix with a usable count fixes the number of planes for the others, three values
  // per plane: 9 gives 3, 12 gives 4, and larger counts are capped at 4.
  if (ColorPlanes == 0) ColorPlanes = static_cast<int32_t>(count / 3 > 4 ? 4 : count / 3);
  if (ColorPlanes < 2) {
    ParseLog.push_back(prefix + "INVALID COLOR PLANES");
    return;
  }
  // The last branch needs no test, since ParseTag passes just these six matrix tags.
  TDNGMatrix* target = tag == tcColorMatrix1       ? &ColorMatrix1
                       : tag == tcColorMatrix2     ? &ColorMatrix2
                       : tag == tcReductionMatrix1 ? &ReductionMatrix1
                       : tag == tcReductionMatrix2 ? &ReductionMatrix2
                       : tag == tcForwardMatrix1   ? &ForwardMatrix1
                                                   : &ForwardMatrix2;
  if (s.ReadMatrix(*target, ColorPlanes, count) != 0) {
    ParseLog.push_back(prefix + "INVALID COUNT " + std::to_string(ColorPlanes));
    return;
  }
  ParseLog.push_back(prefix + "HANDLED");
}

// Handles one directory entry. The lambdas below share its type, count and stream position, so
// they must run after the stream has been moved to the value.
void TDNGCameraProfile::ParseTag(TDNGFileStream& s, int64_t base, int64_t entryAt) {
  s.SetPosition(entryAt);
  const uint16_t tag = s.GetUInt16();
  const uint16_t type = s.GetUInt16();
  const uint32_t count = s.GetUInt32();
  if (s.Failed) return;
  // Widened first, because a 32-bit product could wrap and make a huge value look small enough to
  // pass the bounds test.
  const uint64_t bytes = uint64_t(count) * TagTypeSize(type);
  uint32_t offset = 0;
  // A value of up to 4 bytes sits in the entry itself, where the stream already stands: one short
  // takes 2 bytes there. A signed rational takes 8, so the entry holds its offset instead. The
  // bounds test covers unknown tags too.
  if (bytes >= 5) {
    offset = s.GetUInt32();
    // A value lying outside the data refuses the whole profile.
    if (!s.Fits(uint64_t(base) + offset, bytes)) {
      s.Failed = true;
      return;
    }
    s.SetPosition(base + offset);
  }
  // Includes base, because the table readers in Load are given the table alone. The log lines show
  // the offset as stored in the file.
  const uint32_t dataAt = static_cast<uint32_t>(base + offset);
  auto text = [&] { return s.ReadString(count, false); };
  auto longValue = [&](const std::string& prefix, int32_t& field) {
    if (!TDNGFileStream::CheckTagType(type, ttLong)) {
      ParseLog.push_back(prefix + ": INVALID TAG TYPE");
    } else if (!TDNGFileStream::CheckTagCount1(count)) {
      ParseLog.push_back(prefix + ": INVALID TAG COUNT");
    } else {
      field = static_cast<int32_t>(s.GetUInt32());
      ParseLog.push_back(prefix + ": set to " + std::to_string(field));
    }
  };
  auto dims = [&](const std::string& prefix, int32_t (&d)[3]) {
    if (!TDNGFileStream::CheckTagType(type, ttLong)) {
      ParseLog.push_back(prefix + ": INVALID TAG TYPE");
    } else if (!TDNGFileStream::CheckTagCountRange(count, 2, 3)) {
      ParseLog.push_back(prefix + ": INVALID TAG COUNT");
    } else {
      d[0] = static_cast<int32_t>(s.GetUInt32());
      d[1] = static_cast<int32_t>(s.GetUInt32());
      // The value division may be left out: a count of 2 means a single V level.
      d[2] = count == 3 ? static_cast<int32_t>(s.GetUInt32()) : 1;
      ParseLog.push_back(prefix + ": H = " + std::to_string(d[0]) + " S = " + std::to_string(d[1]) +
                         " V = " + std::to_string(d[2]));
    }
  };
  auto textTag = [&](const std::string& prefix, std::string& field, bool byteToo) {
    if (type == ttAscii || (byteToo && type == ttByte)) {
      field = text();
      ParseLog.push_back(prefix + ": " + field);
    } else {
      ParseLog.push_back(prefix + ": INVALID TAG TYPE");
    }
  };

  switch (tag) {
    case tcUniqueCameraModel:
      textTag("Camera model", UniqueCameraModel, false);
      break;
    case tcColorMatrix1:
    case tcColorMatrix2:
    case tcReductionMatrix1:
    case tcReductionMatrix2:
    case tcForwardMatrix1:
    case tcForwardMatrix2:
      ReadMatrixTag(s, tag, type, count);
      break;
    case tcCalibrationIlluminant1:
    case tcCalibrationIlluminant2: {
      const std::string prefix = std::string("Calibration ") + (tag == tcCalibrationIlluminant1 ? "1" : "2");
      if (!TDNGFileStream::CheckTagType(type, ttShort)) {
        ParseLog.push_back(prefix + ": INVALID TAG TYPE");
      } else if (!TDNGFileStream::CheckTagCount1(count)) {
        ParseLog.push_back(prefix + ": INVALID TAG COUNT");
      } else {
        const int32_t value = s.GetUInt16();
        SetCalibrationIlluminant(tag == tcCalibrationIlluminant1 ? 1 : 2, value);
        ParseLog.push_back(prefix + ": set to " + std::to_string(value));
      }
      break;
    }
    case tcProfileCalibrationSignature:
      textTag("Calibration signature", ProfileCalibrationSignature, true);
      break;
    case tcProfileName:
      textTag("Profile name", ProfileName, true);
      break;
    case tcProfileHueSatMapDims:
      dims("HSV dims", HueSatMapDims);
      break;
    case tcProfileHueSatMapData1:
    case tcProfileHueSatMapData2: {
      const std::string prefix = "HSVTable (" + std::to_string(tag) + "): ";
      // The dimensions tag has to come earlier in the directory; until it is read the saturation
      // count is 0 and the data is turned down here.
      if (!TDNGFileStream::CheckTagType(type, ttFloat) || HueSatMapDims[1] == 0) {
        ParseLog.push_back(prefix + "INVALID TAG TYPE");
      } else if (uint64_t(count) != TableValueCount(HueSatMapDims[0], HueSatMapDims[1], HueSatMapDims[2])) {
        ParseLog.push_back(prefix + "INVALID COUNT");
      } else {
        auto table = std::make_unique<TDNGHSVTable>(HueSatMapDims[0], HueSatMapDims[1], HueSatMapDims[2]);
        table->TagCount = count;
        table->DataOffset = dataAt;
        (tag == tcProfileHueSatMapData1 ? HueSatMap1 : HueSatMap2) = std::move(table);
        ParseLog.push_back(prefix + "Tags = " + std::to_string(count) + ", Offset = " + std::to_string(offset));
      }
      break;
    }
    case tcProfileToneCurve:
      if (!TDNGFileStream::CheckTagType(type, ttFloat)) {
        // Floats come in pairs and a curve needs at least two of them: 4 is the smallest count
        // accepted, 5 is refused.
        ParseLog.push_back("Tone curve: INVALID TAG TYPE");
      } else if (count % 2 != 0 || count < 4) {
        ParseLog.push_back("Tone curve: INVALID COUNT");
      } else {
        ToneCurve = std::make_unique<TDNGHVTable>(0);
        ToneCurve->TagCount = count;
        ToneCurve->DataOffset = dataAt;
        ParseLog.push_back("Tone curve: Tags = " + std::to_string(count) + ", " + " Offset = " + std::to_string(offset));
      }
      break;
    case tcProfileEmbedPolicy:
      longValue("Embed policy", ProfileEmbedPolicy);
      break;
    case tcProfileCopyright:
      textTag("Copyright", ProfileCopyright, true);
      break;
    case tcProfileLookTableDims:
      dims("Look table dims", LookTableDims);
      break;
    case tcProfileLookTableData:
      if (!TDNGFileStream::CheckTagType(type, ttFloat)) {
        // The look table follows the same rules as the hue/saturation maps, including dimensions
        // before data.
        ParseLog.push_back("Look table: INVALID TAG TYPE");
      } else if (LookTableDims[1] == 0) {
        ParseLog.push_back("Look table: EMPTY SATS");
      } else if (uint64_t(count) != TableValueCount(LookTableDims[0], LookTableDims[1], LookTableDims[2])) {
        ParseLog.push_back("Look table: INVALID COUNT");
      } else {
        LookTable = std::make_unique<TDNGHSVTable>(LookTableDims[0], LookTableDims[1], LookTableDims[2]);
        LookTable->TagCount = count;
        LookTable->DataOffset = dataAt;
        ParseLog.push_back("Look table: Tags = " + std::to_string(count) + ", " + " Offset = " + std::to_string(offset));
      }
      break;
    case tcProfileHueSatMapEncoding:
      longValue("HSV Encoding", HueSatMapEncoding);
      break;
    case tcProfileLookTableEncoding:
      longValue("Look table encoding", LookTableEncoding);
      break;
    case tcBaselineExposureOffset:
      if (!TDNGFileStream::CheckTagType(type, ttSRational)) {
        ParseLog.push_back("Baseline exposure: INVALID TAG TYPE");
      } else if (!TDNGFileStream::CheckTagCount1(count)) {
        ParseLog.push_back("Baseline exposure: INVALID TAG COUNT");
      } else {
        s.GetSRational(BaselineExposureOffsetN, BaselineExposureOffsetD);
        ParseLog.push_back("Baseline exposure: D = " + std::to_string(BaselineExposureOffsetD) + "," +
                           " N = " + std::to_string(BaselineExposureOffsetN));
      }
      break;
    case tcDefaultBlackRender:
      longValue("Black render", DefaultBlackRender);
      break;
    default:
      // Not an error, so profiles carrying additional tags still load.
      ParseLog.push_back("Unknown tag: " + std::to_string(tag));
      break;
  }
}

// Exceptions don't leave this method: each failure ends in the catch block as one message and
// false.
bool TDNGCameraProfile::SaveToFile(const std::u16string& fileName) {
  try {
    std::stringstream data(std::ios::in | std::ios::out | std::ios::binary);
    TDNGFileStream s(static_cast<std::iostream&>(data));
    // The 12 covers nine entries written unconditionally and three optional matrices, subtracted
    // again when not valid. The first hue/saturation map adds 2, for dimensions and data. A tone
    // curve, that map and no second forward matrix give 12 + 1 + 2 - 1 = 14. The conditions must
    // mirror those of the writes below.
    const int32_t n = 12 + (ToneCurve ? 1 : 0) + (HueSatMap1 ? 2 : 0) + (HueSatMap2 ? 1 : 0) + (LookTable ? 2 : 0) +
                      (LookTableEncoding > 0 ? 1 : 0) + (DefaultBlackRender > 0 ? 1 : 0) -
                      (ColorMatrix2.Valid ? 0 : 1) - (ForwardMatrix1.Valid ? 0 : 1) - (ForwardMatrix2.Valid ? 0 : 1);
    // The little-endian mark is written whatever BigEndian was set to by a load.
    s.PutBytes("II", 2);
    s.PutUInt16(kDCPMagic);
    // The directory directly follows the 8-byte header.
    s.PutUInt32(8);
    s.PutUInt16(static_cast<uint16_t>(n));
    // Reserves the directory before any value is written: 12 bytes per entry and a closing 4-byte
    // zero, which in TIFF means that no further directory follows. With n = 12 that is 148 bytes,
    // ending at offset 158.
    const std::string zeros(size_t(12 * n + 4), '\0');
    s.PutBytes(zeros.data(), zeros.size());
    const int64_t base = 0;
    // TIFF wants directory entries in ascending tag order, and the calls from here on follow the
    // DNG tag numbers. A new tag belongs at its sorted place and must also be counted in n.
    s.WriteString(base, tcUniqueCameraModel, UniqueCameraModel);
    s.WriteMatrix(base, tcColorMatrix1, ColorMatrix1);
    if (ColorMatrix2.Valid) s.WriteMatrix(base, tcColorMatrix2, ColorMatrix2);
    s.WriteShort(base, tcCalibrationIlluminant1, static_cast<uint16_t>(CalibrationIlluminant1));
    s.WriteShort(base, tcCalibrationIlluminant2, static_cast<uint16_t>(CalibrationIlluminant2));
    s.WriteString(base, tcProfileCalibrationSignature, ProfileCalibrationSignature);
    s.WriteString(base, tcProfileName, ProfileName);
    if (HueSatMap1) {
      s.WriteHSVDims(base, tcProfileHueSatMapDims, *HueSatMap1);
      s.WriteHSVData(base, tcProfileHueSatMapData1, *HueSatMap1);
    }
    if (HueSatMap2) s.WriteHSVData(base, tcProfileHueSatMapData2, *HueSatMap2);
    if (ToneCurve) s.WriteHVTable(base, tcProfileToneCurve, *ToneCurve);
    s.WriteLong(base, tcProfileEmbedPolicy, static_cast<uint32_t>(ProfileEmbedPolicy));
    s.WriteString(base, tcProfileCopyright, ProfileCopyright);
    // Raw converters take a forward matrix over the colour matrix: nine zeros would render black.
    if (ForwardMatrix1.Valid) s.WriteMatrix(base, tcForwardMatrix1, ForwardMatrix1);
    if (ForwardMatrix2.Valid) s.WriteMatrix(base, tcForwardMatrix2, ForwardMatrix2);
    if (LookTable) {
      s.WriteHSVDims(base, tcProfileLookTableDims, *LookTable);
      s.WriteHSVData(base, tcProfileLookTableData, *LookTable);
    }
    if (LookTableEncoding > 0) s.WriteLong(base, tcProfileLookTableEncoding, static_cast<uint32_t>(LookTableEncoding));
    // A denominator of 0 is taken as 1, which avoids a division by zero when no offset was set;
    // -50 over 100 is written as -0.5.
    s.WriteSRational(base, tcBaselineExposureOffset,
                     double(BaselineExposureOffsetN) / double(BaselineExposureOffsetD > 1 ? BaselineExposureOffsetD : 1));
    if (DefaultBlackRender > 0) s.WriteLong(base, tcDefaultBlackRender, static_cast<uint32_t>(DefaultBlackRender));
    // The entry count in the header was fixed in advance, so a mismatch would mean blank entries
    // or entries running past the reserved space. Throwing here keeps such data from reaching the
    // file.
    if (s.Failed || s.EntryCount != n) throw std::runtime_error("write");
    if (!SaveStringToFile(fileName, data.str())) throw std::runtime_error("file");
    return true;
  } catch (...) {
    ShowMessage("Exception in TDNGCameraProfile.SaveToFile to " + WideToUTF8(fileName));
    return false;
  }
}

}  // namespace chromlet
