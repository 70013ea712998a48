// The program's 29 mouse cursors: pictures drawn here (white shapes with a dark outline that
// name their tool: crosshair, magnifiers, eyedroppers, push arrows, marquees, hands and the
// targeted-adjustment pointers), put into numbered slots 1..29 once at start-up. A slot that
// was not filled gives the arrow. Main thread only.
#pragma once

#include <QCursor>
#include <QImage>

#include <functional>
#include <string_view>

namespace chromlet {

inline constexpr int kCursorSlots = 29;

struct TCursorResource {
  int Slot;
  const char* Name;
  int Width, Height;
  int HotX, HotY;
  bool Monochrome;
};

// The slot table in slot order (slot i at index i − 1).
const TCursorResource* CursorResources();
const TCursorResource* CursorResource(std::string_view name);

// The picture of a cursor resource, at the device-pixel ratio given; null for an unknown name.
QImage DrawCursorPicture(std::string_view name, qreal ratio = 1.0);

// Fills the slots from the pictures: "CURZOOMIN" first, and when it has no picture "Error
// loading cursor from resource!" is shown and its slot keeps the arrow; the other 28 are taken
// as they come (a missing one leaves the arrow). A failure shows "Exception in reading cursors".
using TCursorPictureSource = std::function<QImage(std::string_view name)>;
void LoadCursors();
void LoadCursorsFrom(const TCursorPictureSource& source);

// The cursor of a slot (1..29); the arrow for an empty slot or another number.
QCursor ScreenCursor(int slot);
// Empties every slot (tests).
void ClearCursorSlots();

}  // namespace chromlet
