/*
 * Keeps a bounded list of file names in memory and copies it to and from numbered string values in
 * the settings store. Add maintains the order, and MenuClick hands the chosen name to OnOpenFile
 * and then drops it if the file is gone. Loading and saving build the same key path and value
 * names, so the two helpers below must stay shared. Exceptions end here as a message and a false
 * result.
 */
#include "core/RecentFiles.h"

#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "platform/SettingsStore.h"

namespace chromlet {

namespace {

std::string KeyPath(std::string_view keyName) {
  std::string path = "Software\\";
  path.append(keyName);
  path += '\\';
  return path;
}

std::string EntryName(std::string_view listName, int number) {
  std::string name = "RecentFile";
  name.append(listName);
  name += std::to_string(number);
  return name;
}

}  // namespace

void TRecentFiles::Add(const std::u16string& fileName) {
  if (const int index = Files.IndexOf(fileName); index >= 0) Files.Delete(index);
  Files.Insert(0, fileName);
  // The list grows by at most one entry per call, so one deletion is enough; index 10 is the
  // eleventh entry.
  if (Files.Count() > kMaxFiles) Files.Delete(kMaxFiles);
}

bool TRecentFiles::MenuClick(int tag) {
  if (!OnOpenFile || tag < 0 || tag >= Files.Count()) return false;
  try {
    // By name, not by position: opening the file usually moves it to the front.
    const std::u16string fileName = Files.Get(tag);
    OnOpenFile(fileName);
    if (FileExistsW(fileName)) return false;
    // Searched again because the handler may have moved the entry, or removed it, which gives a
    // negative index.
    const int index = Files.IndexOf(fileName);
    if (index < 0) return false;
    Files.Delete(index);
    return true;
  } catch (...) {
    ShowMessage("Exception in TRecentFiles.MenuClick");
    return false;
  }
}

bool TRecentFiles::LoadFromRegistry(std::string_view keyName, std::string_view listName) {
  try {
    Files.Clear();
    TSettingsStore store;
    if (!store.OpenKey(KeyPath(keyName), false)) {
      // A failed open without an error text counts as a key that does not exist yet, so the
      // cleared list is a valid result.
      if (store.LastError().empty()) return true;
      ShowMessage("Exception in TRecentFiles.LoadFromRegistry");
      return false;
    }
    for (int n = 1; n <= kMaxFiles; ++n)
      if (const auto name = store.ReadString(EntryName(listName, n))) Files.Add(UTF8ToWide(*name));
    return true;
  } catch (...) {
    ShowMessage("Exception in TRecentFiles.LoadFromRegistry");
    return false;
  }
}

bool TRecentFiles::SaveToRegistry(std::string_view keyName, std::string_view listName) const {
  try {
    TSettingsStore store;
    bool written = store.OpenKey(KeyPath(keyName), true);
    for (int n = 1; written && n <= Files.Count(); ++n)
      written = store.WriteString(EntryName(listName, n), WideToUTF8(Files.Get(n - 1)));
    // CloseKey stands first so that it runs even after a failed write, and its own failure counts
    // too.
    written = store.CloseKey() && written;
    if (!written) ShowMessage("Exception in TRecentFiles.SaveToRegistry");
    return written;
  } catch (...) {
    ShowMessage("Exception in TRecentFiles.SaveToRegistry");
    return false;
  }
}

}  // namespace chromlet
