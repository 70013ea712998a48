// EXIF metadata of FreeImage bitmaps: adding string, rational and short tags, the exposure
// factor of a shot and the tags as text. Models are FreeImage's numbers (1 main EXIF
// directory, 2 EXIF sub-directory); tag types are TIFF's (2 ASCII, 3 SHORT, 4 LONG,
// 5 RATIONAL, 7 UNDEFINED, 10 SRATIONAL, 11 FLOAT, 12 DOUBLE).
#include "core/Images_FreeImage.h"

#include <FreeImage.h>

#include <cmath>
#include <cstring>

#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"

namespace chromlet {

namespace {

struct TTagDelete {
  void operator()(FITAG* t) const {
    if (t) FreeImage_DeleteTag(t);
  }
};
using TTag = std::unique_ptr<FITAG, TTagDelete>;

// The string tag (reportSteps false) is set only when every setter succeeded and reports
// nothing; the numeric ones report each failed step and go on to the next.
bool SetTag(const char* routine, FIBITMAP* bitmap, int model, const std::string& key,
            FREE_IMAGE_MDTYPE type, DWORD length, DWORD count, const void* value,
            bool reportSteps) {
  TTag tag(FreeImage_CreateTag());
  auto fail = [&](const char* step) {
    if (reportSteps) ShowMessageProc(std::string("Error in ") + routine + " - " + step);
    return false;
  };
  if (!tag) return fail("CreateTag");
  bool ok = true;
  if (!FreeImage_SetTagType(tag.get(), type)) ok = fail("SetTagType");
  if (!FreeImage_SetTagLength(tag.get(), length)) ok = fail("SetTagLength");
  if (!FreeImage_SetTagKey(tag.get(), key.c_str())) ok = fail("SetTagKey");
  if (!FreeImage_SetTagCount(tag.get(), count)) ok = fail("SetTagCount");
  if (!FreeImage_SetTagValue(tag.get(), value)) ok = fail("SetTagValue");
  if (!ok && !reportSteps) return false;
  if (!FreeImage_SetMetadata(static_cast<FREE_IMAGE_MDMODEL>(model), bitmap, key.c_str(),
                             tag.get()))
    ok = fail("SetMetadata");
  return ok;
}

// The first value of a numeric tag; false for the types that carry no number.
bool TagNumber(FITAG* tag, double& number) {
  const void* value = FreeImage_GetTagValue(tag);
  if (!value || FreeImage_GetTagCount(tag) == 0) return false;
  switch (FreeImage_GetTagType(tag)) {
    case FIDT_SHORT: number = *static_cast<const WORD*>(value); return true;
    case FIDT_LONG: number = *static_cast<const DWORD*>(value); return true;
    case FIDT_RATIONAL: {
      const auto* r = static_cast<const DWORD*>(value);
      number = double(r[0]) / (r[1] != 0 ? r[1] : 1);
      return true;
    }
    case FIDT_SRATIONAL: {
      const auto* r = static_cast<const LONG*>(value);
      number = double(r[0]) / (r[1] != 0 ? r[1] : 1);
      return true;
    }
    case FIDT_FLOAT: number = *static_cast<const float*>(value); return true;
    case FIDT_DOUBLE: number = *static_cast<const double*>(value); return true;
    default: return false;
  }
}

template <typename Visit>
void ForEachTag(FIBITMAP* bitmap, int model, Visit visit) {
  if (!bitmap) return;
  FITAG* tag = nullptr;
  FIMETADATA* handle =
      FreeImage_FindFirstMetadata(static_cast<FREE_IMAGE_MDMODEL>(model), bitmap, &tag);
  if (!handle) return;
  do {
    if (tag) visit(tag);
  } while (FreeImage_FindNextMetadata(handle, &tag));
  FreeImage_FindCloseMetadata(handle);
}

}  // namespace

bool FreeImage_AddStringTag(int model, FIBITMAP* bitmap, const std::string& key,
                            const std::string& text) {
  if (!bitmap || key.empty() || text.empty()) return false;
  const auto length = static_cast<DWORD>(text.size() + 1);
  return SetTag("FreeImage_AddStringTag", bitmap, model, key, FIDT_ASCII, length, length,
                text.c_str(), false);
}

bool FreeImage_AddRationalTag(FIBITMAP* bitmap, int model, const std::string& key, double value) {
  if (!bitmap || key.empty()) return false;
  // The unsigned rational of TIFF: value × 1000 over 1000, limited to what a DWORD holds.
  const double scaled = std::nearbyint(value * 1000.0);
  const DWORD rational[2] = {
      static_cast<DWORD>(scaled > 0 ? std::fmin(scaled, 4294967295.0) : 0.0), 1000};
  return SetTag("FreeImage_AddRationalTag", bitmap, model, key, FIDT_RATIONAL, 8, 1, rational,
                true);
}

bool FreeImage_AddShortTag(FIBITMAP* bitmap, int model, const std::string& key,
                           std::uint16_t value) {
  if (!bitmap || key.empty()) return false;
  const WORD v = value;
  return SetTag("FreeImage_AddShortTag", bitmap, model, key, FIDT_SHORT, 2, 1, &v, true);
}

float ExposureFactorFromMetadata(FIBITMAP* bitmap, int model) {
  // Exposure ∝ t × ISO / N². EXIF's ApertureValue is the APEX Av = 2·log2 N, so N² = 2^Av;
  // FNumber, when the file has it, is N itself and wins.
  double time = 1, iso = 1, apertureValue = 0, fNumber = 0, number = 0;
  bool haveTime = false, haveIso = false, haveAv = false, haveN = false;
  ForEachTag(bitmap, model, [&](FITAG* tag) {
    TagNumber(tag, number);  // another type keeps the number of the tag before it
    const char* key = FreeImage_GetTagKey(tag);
    if (!key) return;
    if (std::strcmp(key, "ExposureTime") == 0) { time = number; haveTime = true; }
    else if (std::strcmp(key, "ISOSpeedRatings") == 0) { iso = number; haveIso = true; }
    else if (std::strcmp(key, "ApertureValue") == 0) { apertureValue = number; haveAv = true; }
    else if (std::strcmp(key, "FNumber") == 0) { fNumber = number; haveN = true; }
  });
  double factor = 1;
  if (haveTime) factor *= time;
  if (haveIso) factor *= iso;
  double nSquared = 0;
  if (haveN && fNumber > 0)
    nSquared = fNumber * fNumber;
  else if (haveAv)
    nSquared = std::exp2(apertureValue);
  if (nSquared > 0 && std::isfinite(nSquared)) factor /= nSquared;
  return static_cast<float>(factor);
}

void MetadataToText(FIBITMAP* bitmap, int model, std::string& text) {
  text.clear();
  ForEachTag(bitmap, model, [&](FITAG* tag) {
    const int type = FreeImage_GetTagType(tag);
    const char* keyText = FreeImage_GetTagKey(tag);
    const std::string key = keyText ? keyText : "";
    const void* value = FreeImage_GetTagValue(tag);
    const DWORD count = FreeImage_GetTagCount(tag);
    text += "[" + std::to_string(type) + "] ";
    std::string shown;
    double number = 0;
    if (type == FIDT_ASCII) {
      const auto* chars = static_cast<const char*>(value);
      shown = chars ? std::string(chars, strnlen(chars, FreeImage_GetTagLength(tag))) : "";
    } else if (type == FIDT_SHORT || type == FIDT_LONG) {
      if (TagNumber(tag, number)) shown = std::to_string(static_cast<std::uint32_t>(number));
    } else if (type == FIDT_RATIONAL || type == FIDT_SRATIONAL || type == FIDT_FLOAT ||
               type == FIDT_DOUBLE) {
      if (TagNumber(tag, number)) shown = FloatToStrDec2(static_cast<float>(number));
    } else if (type == FIDT_UNDEFINED) {
      if (value && count > 0) shown = std::to_string(*static_cast<const BYTE*>(value));
    } else {
      text += key + ": Unhandled type " + std::to_string(type) + "\n";
      return;
    }
    text += key + ": " + shown + "\n";
  });
}

}  // namespace chromlet
