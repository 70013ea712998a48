// What the windows share that needs no toolkit: the state of the modifier keys and of modal
// forms behind an installable provider (the gui part installs the one that watches the
// toolkit's input events), path shortening for a label over any text measure, and the rules of
// the file dialogs' filters ("description|pattern|description|pattern", indices from 1).
// The dialogs, menus and special folders themselves are in core/gui/WindowHelpers_Qt.h.
// Depends on core's text helpers only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ShowMessageUniversal.h"

namespace chromlet {

// --- Keys and modal forms ---

enum class TStateKey { Shift, Ctrl, Alt, Space };

// The state as of the last input event the program handled (not the hardware's state now).
using TKeyStateProc = bool (*)(TStateKey key);
using TModalFormShowingProc = bool (*)();
// Both answer false until the gui part installs its own.
extern TProcedureVariable<TKeyStateProc> KeyStateProc;
extern TProcedureVariable<TModalFormShowingProc> ModalFormShowingProc;

bool IsShiftDown();
bool IsCtrlDown();
bool IsAltDown();
bool IsSpaceDown();
bool IsModalFormShowing();

// --- Paths shortened to fit ---

// The width of a text in pixels, as the label's font draws it.
using TTextWidthFunc = std::function<int(const std::u16string& text)>;

// One step on a folder part (it ends in "/" or "\"): "/" alone becomes empty; otherwise a
// leading separator is kept aside, a leading ".../" (or "...\") from an earlier step is taken
// off, everything through the first separator becomes ".../", and the kept separator goes back
// in front. "\a\b\" gives "\...\b\"; a part with no separator left becomes empty.
std::u16string ShortenPathStep(std::u16string_view folderPart);

// The path with its folder part shortened step by step until it fits the width: "/.../" becomes
// ".../" and then goes. The file name is never cut, so the result may still be wider. "/" and
// "\" separate; there is no drive step ("C:" is a folder like any other).
std::u16string ShortenPathToWidth(std::u16string_view path, const TTextWidthFunc& textWidth, int width);

// --- File dialog filters ---

struct TFileFilterPair {
  std::u16string Description;
  std::u16string Pattern;  // "*.tif;*.tiff"
};

// The complete pairs of the filter, in order; a last description without its pattern is left out.
std::vector<TFileFilterPair> ParseFileFilter(std::u16string_view filter);
// A filter is well formed when it holds an odd number of "|".
bool IsFileFilterWellFormed(std::u16string_view filter);

// The 1-based pair whose description (in upper case) contains the default name's extension (in
// upper case, with its "."); the last such pair wins; 0 when none does or there is no extension.
int SaveFilterIndexForName(std::u16string_view filter, std::u16string_view defaultName);

// What the save dialog starts with: initial folder + "/" (doubled separators collapsed) + the
// file-name part of the default name; a bare "/" becomes empty. Without a folder only the name.
std::u16string SaveDialogStartName(std::u16string_view initialFolder, std::u16string_view defaultName);

struct TSavedFileName {
  std::u16string FileName;
  // The chosen pair as description + "-" + pattern when its extension was appended, else empty.
  std::u16string FilterText;
};

// A chosen name with no extension, or with one that occurs nowhere in the filter (ignoring
// case), gets the chosen pair's (0-based index, at least 0) first pattern without its "*"
// characters appended, when that is longer than one character (".cube"; "*" gives nothing).
TSavedFileName AppendFilterExtension(std::u16string_view filter, std::u16string_view fileName, int chosenIndex);

// The full names of a multiple selection: an entry that is not absolute gets the folder (with a
// final "/" added when missing) in front.
std::vector<std::u16string> JoinSelectedFileNames(std::u16string_view folder, const std::vector<std::u16string>& entries);

}  // namespace chromlet
