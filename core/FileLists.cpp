/*
 * Lists directory entries that match semicolon-separated masks and picks a file's neighbours from
 * such a list. Both searches split the mask list, take the search folder from the first mask, read
 * folders through one sorted directory reader and call themselves for subfolders down to a fixed
 * depth. The narrow search skips names beginning with a dot; the wide one leaves only "." and ".."
 * out of its matches. The neighbour functions run the narrow search without recursion, sort the
 * result again without regard to case and step from the file's index.
 */
#include "core/FileLists.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>

#include "core/MiscPortable.h"
#include "core/UnicodeText.h"
#include "core/WideStringList.h"

namespace chromlet {

namespace {
struct TEntry {
  std::string Name;
  bool IsFolder;
};

// The folder's entries in name order; "." and ".." included. Empty when it cannot be read.
std::vector<TEntry> ReadFolder(const std::string& folder) {
  std::vector<TEntry> entries;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return entries;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    bool isFolder = entry->d_type == DT_DIR;
    // Some file systems report no type, and a link reports itself rather than its target. stat
    // follows the link, so a link to a folder counts as a folder and a dangling one does not. The
    // path is plain concatenation, so folder must be empty or end with a separator.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat info {};
      isFolder = ::stat((folder + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    entries.push_back({name, isFolder});
  }
  ::closedir(dir);
  // readdir promises no order. The comparison is by byte, so "B.jpg" comes before "a.jpg".
  std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Name < b.Name; });
  return entries;
}

bool MatchesMask(const std::string& mask, const std::string& name) {
  // fnmatch would want a real dot for "*.*" and so miss a name such as "README".
  if (mask == "*.*" || mask == "*") return true;
  return ::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

std::vector<std::string> SplitMasks(const std::string& masks) {
  std::vector<std::string> out;
  size_t start = 0;
  // With <= an empty list still yields one empty mask, so callers may use element 0 unchecked;
  // "a;" yields "a" and an empty mask.
  while (start <= masks.size()) {
    size_t end = masks.find(';', start);
    if (end == std::string::npos) end = masks.size();
    out.push_back(masks.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string PathPart(const std::string& text) {
  const size_t at = text.find_last_of("/\\");
  return at == std::string::npos ? std::string() : text.substr(0, at + 1);
}

std::string NamePart(const std::string& text) {
  const size_t at = text.find_last_of("/\\");
  return at == std::string::npos ? text : text.substr(at + 1);
}

// A mask's folder (its own when it names one, else the search folder) and its name pattern.
void SplitMask(const std::string& mask, const std::string& folder, std::string& maskFolder, std::string& pattern) {
  const std::string own = PathPart(mask);
  maskFolder = own.empty() ? folder : own;
  if (!maskFolder.empty() && maskFolder.back() == '\\') maskFolder.back() = '/';
  pattern = NamePart(mask);
  if (pattern.empty()) pattern = "*";  // a mask ending in a separator
}

// Changes ASCII letters only; the bytes of multi-byte UTF-8 characters fall outside A to Z and
// pass through.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The start folder has depth 0, and depth 64 is the last one searched.
constexpr int kMaxFolderDepth = 64;  // symbolic-link loops end here

void FindFilesIn(const std::string& masks, std::vector<std::string>& list, bool recursive, int depth) {
  const std::vector<std::string> maskList = SplitMasks(masks);
  std::string folder = IncludeTrailingBackslash(PathPart(maskList[0]));
  RemoveDoubledSlashes(folder);
  for (size_t m = 0; m < maskList.size(); ++m) {
    const std::string& mask = maskList[m];
    // An empty first mask still lists the whole folder, as SplitMask turns it into "*"; later
    // empty ones, as after a trailing semicolon, are dropped.
    if (mask.empty() && m > 0) continue;
    std::string maskFolder, pattern;
    // The first mask's path is already in folder, so only its name part goes on.
    SplitMask(m == 0 ? NamePart(mask) : mask, folder, maskFolder, pattern);
    for (const TEntry& entry : ReadFolder(maskFolder))
      if (entry.Name[0] != '.' && MatchesMask(pattern, entry.Name)) list.push_back(maskFolder + entry.Name);
  }
  if (!recursive || depth >= kMaxFolderDepth) return;
  for (const TEntry& entry : ReadFolder(folder)) {
    if (!entry.IsFolder || entry.Name[0] == '.') continue;
    std::string rewritten = masks;
    rewritten.replace(0, PathPart(maskList[0]).size(), folder + entry.Name + "/");
    FindFilesIn(rewritten, list, true, depth + 1);
  }
}

void FindFilesWIn(const std::string& masks, TWideStringList& list, bool includeFolders, bool recursive, int depth) {
  const std::vector<std::string> maskList = SplitMasks(masks);
  const std::string folder = IncludeTrailingBackslash(PathPart(maskList[0]));
  const std::vector<TEntry> entries = ReadFolder(folder);
  if (includeFolders || recursive) {
    for (const TEntry& entry : entries) {
      if (!entry.IsFolder || entry.Name == ".") continue;
      if (includeFolders) {
        std::string path = folder + entry.Name + "/";
        RemoveDoubledSlashes(path);
        const std::u16string wide = UTF8ToWide(path);
        if (list.IndexOf(wide) < 0) list.Add(wide);
      }
      // ".." may be listed but is never entered, or the search would climb out of its folder.
      if (recursive && entry.Name != ".." && depth < kMaxFolderDepth)
        FindFilesWIn(folder + entry.Name + "/" + NamePart(masks), list, includeFolders, true, depth + 1);
    }
  }
  for (size_t m = 0; m < maskList.size(); ++m) {
    const std::string& mask = maskList[m];
    if (mask.empty() && m > 0) continue;
    std::string maskFolder, pattern;
    SplitMask(m == 0 ? NamePart(mask) : mask, folder, maskFolder, pattern);
    // A mask without a folder of its own reuses the listing read above instead of reading the
    // directory again.
    const std::vector<TEntry> own = maskFolder == folder ? entries : ReadFolder(maskFolder);
    for (const TEntry& entry : own) {
      if (entry.Name == "." || entry.Name == ".." || !MatchesMask(pattern, entry.Name)) continue;
      std::string path = maskFolder + entry.Name;
      RemoveDoubledSlashes(path);
      list.Add(UTF8ToWide(path));
    }
  }
}

// The sorted candidates of the file's folder, and the index of the file among them (-1).
std::vector<std::string> FolderCandidates(const std::u16string& fileName, const std::string& masks, int& index) {
  const std::string name = WideToUTF8(fileName);
  const std::string folder = PathPart(name);
  std::vector<std::string> found;
  FindFiles(folder + masks, found, false);
  // The search finishes one mask before it starts the next, so several masks leave the names out
  // of order until this sort.
  std::stable_sort(found.begin(), found.end(),
                   [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
  std::string wanted = name;
  RemoveDoubledSlashes(wanted);
  wanted = Lower(wanted);
  // Stays -1 when the file matches no mask, is not in the folder or has a name beginning with a
  // dot.
  index = -1;
  for (size_t i = 0; i < found.size(); ++i) {
    std::string candidate = found[i];
    RemoveDoubledSlashes(candidate);
    if (Lower(candidate) == wanted) {
      index = static_cast<int>(i);
      break;
    }
  }
  return found;
}
}  // namespace

void FindFiles(const std::string& masks, std::vector<std::string>& list, bool recursive) {
  FindFilesIn(masks, list, recursive, 0);
}

void FindFilesW(const std::u16string& masks, TWideStringList& list, bool includeFolders, bool recursive) {
  list.BeginUpdate();
  FindFilesWIn(WideToUTF8(masks), list, includeFolders, recursive, 0);
  list.EndUpdate();
}

std::u16string GetPrevFileInFolder(const std::u16string& fileName, const std::string& masks) {
  int index = -1;
  const auto found = FolderCandidates(fileName, masks, index);
  // Covers both -1, not found, and 0, the first file.
  if (index <= 0) return {};
  return UTF8ToWide(found[static_cast<size_t>(index) - 1]);
}

std::u16string GetNextFileInFolder(const std::u16string& fileName, const std::string& masks) {
  int index = -1;
  const auto found = FolderCandidates(fileName, masks, index);
  // The sign is tested first: -1 as size_t plus one wraps to 0 and would pass as the place before
  // the first file.
  if (index < 0 || static_cast<size_t>(index) + 1 >= found.size()) return {};
  return UTF8ToWide(found[static_cast<size_t>(index) + 1]);
}

std::u16string GetRandomFileInFolder(const std::u16string& fileName, const std::string& masks) {
  int index = -1;
  const auto found = FolderCandidates(fileName, masks, index);
  // The size minus one below would wrap for an empty list. The index plays no part, so the pick
  // can be the given file itself.
  if (found.empty()) return {};
  // One generator per thread, seeded at that thread's first call, so no lock is needed.
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, found.size() - 1);
  return UTF8ToWide(found[pick(random)]);
}

}  // namespace chromlet
