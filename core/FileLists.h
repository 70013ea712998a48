// File search by lists of masks ("folder/*.jpg;*.png": the first mask carries the search
// folder, the others are taken inside it), with recursion, and the previous, next or a random
// file of a folder. Masks match case-insensitively, as on the file systems they were written
// for; "*.*" matches every name. Entries come in name order.
#pragma once

#include <string>
#include <vector>

namespace chromlet {

class TWideStringList;

// Appends folder + name for every entry of any kind whose name does not begin with "."; with
// recursive, each such subfolder is then searched with the same masks.
void FindFiles(const std::string& masks, std::vector<std::string>& list, bool recursive);

// Appends folder + name for every entry matching a mask (except "." and ".."); first, with
// includeFolders, every folder entry except "." as folder + name + "/" (".." included, no
// duplicates), and with recursive a depth-first search of every subfolder. Failures end the
// search silently.
void FindFilesW(const std::u16string& masks, TWideStringList& list, bool includeFolders, bool recursive);

// Neighbours of a file among its folder's entries that match the masks, in case-insensitive
// name order; empty at either end or when the file is not among them. No wrap-around.
std::u16string GetPrevFileInFolder(const std::u16string& fileName, const std::string& masks);
std::u16string GetNextFileInFolder(const std::u16string& fileName, const std::string& masks);
std::u16string GetRandomFileInFolder(const std::u16string& fileName, const std::string& masks);

}  // namespace chromlet
