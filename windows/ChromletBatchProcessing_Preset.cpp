/*
 * Reads and writes batch presets and works out where a run's files come from and go to. A preset
 * travels as INI lines: one function writes them, another parses the "Main" section into key and
 * value pairs and fills the settings with defaults for missing keys. BatchTargetPath derives an
 * entry's output folder and name from those settings, and ScanBatchFolder lists the source
 * folder's files while leaving out the folder that the same settings write to. The two must agree
 * on the destination, or a second run would pick up the first one's results.
 */
#include "windows/ChromletBatchProcessing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "core/FileLists.h"
#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "core/WideStringList.h"

namespace chromlet {

namespace {


// ScanBatchFolder puts the folder in front of this one string and hands it to FindFilesW.
constexpr const char16_t* kImageMasks =
    u"*.jpg;*.jpeg;*.tif;*.tiff;*.png;*.bmp;*.exr;*.3fr;*.ari;*.arw;*.crw;*.cr2;*.cr3;*.dcr;*.dng;*.eip;*.fff;*.iiq;"
    u"*.mef;*.mos;*.mrw;*.mxf;*.nef;*.orf;*.pef;*.r3d;*.raf;*.rw2;*.srw;*.x3f";

// ---- .lub lines ----

std::u16string Trim(std::u16string_view s) {
  // The kept text is the half-open range from a to b, so a blank line gives an empty string. The
  // carriage return is stripped for files with Windows line ends.
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == u' ' || s[a] == u'\t' || s[a] == u'\r')) ++a;
  while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t' || s[b - 1] == u'\r')) --b;
  return std::u16string(s.substr(a, b - a));
}

bool SameKey(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds only A to Z; other letters must match exactly.
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The "Main" section's values by key (the last of equal keys counts, as INI readers do).
std::vector<std::pair<std::u16string, std::u16string>> MainSection(const TWideStringList& lines) {
  std::vector<std::pair<std::u16string, std::u16string>> values;
  bool inMain = false;
  for (const std::u16string& raw : lines.Strings()) {
    const std::u16string line = Trim(raw);
    if (line.empty() || line[0] == u';' || line[0] == u'#') continue;
    if (line.front() == u'[') {
      // Case and inner blanks do not matter, so "[ main ]" opens the section. Any other line
      // starting with "[" closes it, including one without its closing bracket.
      inMain = line.size() >= 2 && line.back() == u']' && SameKey(Trim(line.substr(1, line.size() - 2)), u"Main");
      continue;
    }
    // Splits at the first "=", so a value may contain more of them: "Folder=/a=b" gives "/a=b".
    const size_t eq = line.find(u'=');
    if (!inMain || eq == std::u16string::npos) continue;
    values.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
  }
  return values;
}

// Runs to the end without stopping at a match, which is what makes the last duplicate win. The
// result points into the list and is valid only while that list lives unchanged.
const std::u16string* Find(const std::vector<std::pair<std::u16string, std::u16string>>& values, std::u16string_view key) {
  const std::u16string* found = nullptr;
  for (const auto& [k, v] : values)
    if (SameKey(k, key)) found = &v;
  return found;
}

int32_t IntegerOr(const std::vector<std::pair<std::u16string, std::u16string>>& values, std::u16string_view key,
                  int32_t fallback) {
  const std::u16string* v = Find(values, key);
  // The fallback serves a missing key only; a key with unreadable text goes to StrToIntLenient.
  return v ? StrToIntLenient(WideToUTF8(*v)) : fallback;
}

std::u16string TextOr(const std::vector<std::pair<std::u16string, std::u16string>>& values, std::u16string_view key,
                      std::u16string fallback) {
  const std::u16string* v = Find(values, key);
  // A key that is present but empty counts: "PrefixPostfix=" gives an empty text, not the default
  // "Proc".
  return v ? *v : fallback;
}

// Also used for the switches, which convert to 0 or 1.
std::u16string Number(int32_t v) { return UTF8ToWide(std::to_string(v)); }

// A text that would name another folder when it becomes part of a path.
bool IsPathPart(const std::u16string& text) {
  // A plain text search, so a harmless-looking "a..b" is refused as well.
  return text.find(u'/') != std::u16string::npos || text.find(u'\\') != std::u16string::npos ||
         text.find(u"..") != std::u16string::npos;
}

std::u16string WithTrailingSlash(std::u16string folder) {
  // An empty folder stays empty; a slash added to it would name the root.
  if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\') folder += u'/';
  return folder;
}

std::u16string Slashes(std::u16string path) {
  std::replace(path.begin(), path.end(), u'\\', u'/');
  return path;
}

}  // namespace

// ---- .lub ----

void BatchPresetToLines(const TBatchSettings& s, TWideStringList& lines) {
  // The key names must match those in BatchPresetFromLines, and some differ from their fields:
  // ProcessSubfolders is "Subfolders" and ProcessWithLUT is "ProcessByLUT".
  lines.Clear();
  lines.Add(u"[Main]");
  lines.Add(u"ProcessFolder=" + Number(s.ProcessFolder));
  lines.Add(u"Subfolders=" + Number(s.ProcessSubfolders));
  lines.Add(u"Folder=" + s.SourceFolder);
  lines.Add(u"SaveTo=" + Number(s.SaveTo));
  lines.Add(u"DestinationFolder=" + s.DestinationFolder);
  lines.Add(u"DestinationSubfolder=" + s.DestinationSubfolder);
  lines.Add(u"SkipExisting=" + Number(s.SkipExisting));
  lines.Add(u"TargetFormat=" + Number(s.TargetFormat));
  lines.Add(u"AttachToFilename=" + Number(s.AttachToFilename));
  lines.Add(u"PrefixPostfix=" + s.PrefixPostfix);
  lines.Add(u"ProcessByLUT=" + Number(s.ProcessWithLUT));
}

void BatchPresetFromLines(const TWideStringList& lines, TBatchSettings& s) {
  const auto values = MainSection(lines);
  s.ProcessFolder = IntegerOr(values, u"ProcessFolder", 1) != 0;
  s.ProcessSubfolders = IntegerOr(values, u"Subfolders", 0) != 0;
  s.SourceFolder = TextOr(values, u"Folder", u"");
  // Numbers that select a choice are forced into its range, so "SaveTo=7" becomes 2.
  s.SaveTo = std::clamp(IntegerOr(values, u"SaveTo", 0), 0, 2);
  s.DestinationFolder = TextOr(values, u"DestinationFolder", u"");
  s.DestinationSubfolder = TextOr(values, u"DestinationSubfolder", u"");
  s.SkipExisting = IntegerOr(values, u"SkipExisting", 1) != 0;
  s.TargetFormat = std::clamp(IntegerOr(values, u"TargetFormat", 0), 0, 2);
  s.AttachToFilename = std::clamp(IntegerOr(values, u"AttachToFilename", 0), 0, 2);
  s.PrefixPostfix = TextOr(values, u"PrefixPostfix", u"Proc");
  s.ProcessWithLUT = IntegerOr(values, u"ProcessByLUT", 1) != 0;
}

bool SaveBatchPreset(const TBatchSettings& settings, const std::u16string& fileName) {
  TWideStringList lines;
  BatchPresetToLines(settings, lines);
  return lines.SaveToFile(fileName);
}

bool LoadBatchPreset(TBatchSettings& settings, const std::u16string& fileName, std::string& error) {
  error.clear();
  const std::string name = WideToUTF8(fileName);
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(name.c_str(), R_OK) != 0) {
    error = "Can not read batch preset " + name + ": " + std::generic_category().message(errno);
    return false;
  }
  // 1 << 20 is 1048576 bytes; a file of exactly that size is still accepted.
  if (info.st_size > (1 << 20)) {
    error = "Can not read batch preset " + name + ": the file is larger than 1 MB";
    return false;
  }
  TWideStringList lines;
  // Must exist before the load, so that the loader's reports are gathered here and the first of
  // them can go into the error text.
  TReportCollector quiet;
  if (!lines.LoadFromFile(fileName)) {
    error = "Can not read batch preset " + name + (quiet.Texts().empty() ? std::string() : ": " + quiet.Texts().front());
    return false;
  }
  // Settings are touched only here, after every check has passed.
  BatchPresetFromLines(lines, settings);
  return true;
}

// ---- Paths ----

TBatchTarget BatchTargetPath(const TBatchSettings& s, const std::u16string& fileName, bool isRaw) {
  // Example: source "/in/", file "/in/day1/a.jpg", subfolder "Processed", TIFF and the original
  // name. The base is "/in/", the relative part "day1/", the folder "/in/Processed/day1/" and the
  // target "/in/Processed/day1/a.tif".
  TBatchTarget t;
  const std::u16string file = Slashes(fileName);
  std::u16string base = ExtractFilePathW(file);
  std::u16string rel;
  if (s.ProcessFolder) {
    const std::u16string source = Slashes(s.SourceFolder);
    // Cuts by length and does not compare the texts, so the file has to lie under the source
    // folder, as scanned entries do.
    rel = base.size() > source.size() ? base.substr(source.size()) : std::u16string();
    if (rel == u"/") rel.clear();
    base = WithTrailingSlash(source);
  }
  std::u16string affix = s.PrefixPostfix;
  // Changes only the affix, so a raw file saved under its original name gets no "LogC".
  if (isRaw) affix += u"LogC";
  if (ExtractFilePathW(file).empty()) {
    t.Error = "Chromlet error: file path missing: " + WideToUTF8(fileName);
    return t;
  }
  // A foreign preset's texts may not lead the outputs out of their folder.
  if ((s.AttachToFilename != 0 && IsPathPart(s.PrefixPostfix)) || (s.SaveTo == 1 && IsPathPart(s.DestinationSubfolder))) {
    t.Error = "Chromlet error: a prefix, postfix or subfolder may not contain \"/\", \"\\\" or \"..\"";
    return t;
  }
  std::u16string folder = s.SaveTo == 1 ? base + s.DestinationSubfolder : s.SaveTo == 2 ? Slashes(s.DestinationFolder) : base;
  folder = WithTrailingSlash(folder);
  std::u16string name = RemoveFileExtW(ExtractFileNameW(file));
  if (s.ConvertSubfoldersToNamePrefixes && s.ProcessSubfolders && s.ProcessFolder) {
    // The subfolders move from the path into the name: "day1/" and "a" become "day1_a", directly
    // in the destination folder.
    name = rel + name;
    std::replace(name.begin(), name.end(), u'/', u'_');
  } else {
    folder = WithTrailingSlash(folder + rel);
  }
  // Joining folder and relative part can leave "//" when the source was given without its final
  // slash.
  RemoveDoubledSlashesW(folder);
  if (folder.empty()) {
    t.Error = "Chromlet error: Destination path not set";
    return t;
  }
  static constexpr const char16_t* kExt[] = {u".tif", u".png", u".jpg"};
  // The order follows TargetFormat; the clamp keeps the index inside the table for settings that
  // did not come from a preset.
  const std::u16string ext = kExt[std::clamp(s.TargetFormat, 0, 2)];
  t.Folder = folder;
  t.Target = folder + (s.AttachToFilename == 1 ? affix + name : s.AttachToFilename == 2 ? name + affix : name) + ext;
  return t;
}

void ScanBatchFolder(const TBatchSettings& s, TWideStringList& files) {
  files.Clear();
  const std::u16string source = WithTrailingSlash(Slashes(s.SourceFolder));
  TWideStringList found;
  FindFilesW(source + kImageMasks, found, false, s.ProcessSubfolders);
  // Stays empty when the outputs go beside their sources, and then nothing is left out.
  std::u16string own;
  if (s.SaveTo == 1 && !s.DestinationSubfolder.empty() && !IsPathPart(s.DestinationSubfolder))
    own = WithTrailingSlash(source + s.DestinationSubfolder);
  else if (s.SaveTo == 2 && !s.DestinationFolder.empty())
    own = WithTrailingSlash(Slashes(s.DestinationFolder));
  RemoveDoubledSlashesW(own);
  for (const std::u16string& f : found.Strings()) {
    std::u16string path = f;
    // Both sides of the comparison lose doubled slashes, because it works character by character.
    RemoveDoubledSlashesW(path);
    // The trailing slash in the prefix matters: "/in/Processed/" excludes its own files but not
    // those in "/in/Processed2/".
    if (!own.empty() && path.compare(0, own.size(), own) == 0) continue;
    files.Add(path);
  }
}

}  // namespace chromlet
