// LibRaw's version for the About box, apart from the units that include FreeImage.
#include <libraw/libraw.h>

#include <string>

#include "mainwindow/gui/ChromletMain.h"

namespace chromlet {

std::string LibRawVersionText() { return libraw_version(); }

}  // namespace chromlet
