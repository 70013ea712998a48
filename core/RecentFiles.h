// Recent-file lists: at most ten file names, most recent first, kept in the settings store
// under "Software\" + key name + "\" as "RecentFile" + list name + N (N = 1..10 in decimal),
// each the UTF-8 text of the name. The menu glue is core/gui/RecentFiles_Qt. Engine only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/WideStringList.h"

namespace chromlet {

using TRecentFileOpenEvent = std::function<void(const std::u16string& fileName)>;

class TRecentFiles {
 public:
  static constexpr int kMaxFiles = 10;

  TWideStringList Files;  // most recent first
  TRecentFileOpenEvent OnOpenFile;

  // Puts the name first; an exactly equal entry (case counts) moves there, the eleventh goes.
  void Add(const std::u16string& fileName);

  // The pick of the entry at the tag: OnOpenFile with its name, and the name leaves the list
  // when no file of that name exists afterwards. True when the list lost it, so the menu that
  // holds the item is to be rebuilt. A failure shows "Exception in TRecentFiles.MenuClick".
  bool MenuClick(int tag);

  // Replaces the list by the stored values (wrong types and gaps are skipped, the stored order
  // kept). A missing key gives an empty list. False after "Exception in
  // TRecentFiles.LoadFromRegistry" when the store cannot be read.
  bool LoadFromRegistry(std::string_view keyName, std::string_view listName);
  // Writes entries 1..count; higher numbers stored by a longer list stay, so they come back on
  // the next load. False after "Exception in TRecentFiles.SaveToRegistry" when the store
  // cannot be written.
  bool SaveToRegistry(std::string_view keyName, std::string_view listName) const;
};

}  // namespace chromlet
