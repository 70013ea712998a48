// Window placements of Qt forms in the settings store. A form's normal rectangle is its
// geometry (client area, frame excluded) in the normal state, which is what QWidget::setGeometry
// takes back; the monitors are the screens' full geometries, the desktop their virtual union.
#pragma once

#include <string_view>
#include <vector>

#include "core/RegistryConfig.h"
#include "platform/SettingsStore.h"

class QWidget;

namespace chromlet {

// Writes the six placement values into the open key. False without a form or an open key.
bool SaveWindowPlacement(TSettingsStore& key, QWidget* form, std::string_view prefix);

// Restores the placement from the open key (see ClampWindowPlacement). With restoreVisibility
// the stored visibility is applied (a visible form shows without taking the focus) and is the
// result, false when it is not stored; without it the form keeps its visibility and the result
// is false. A stored maximized state is restored when maximizeWhenHidden is set or the form is
// to be visible; a maximized form is shown. False without a form.
bool LoadWindowPlacement(TSettingsStore& key, QWidget* form, std::string_view prefix,
                         bool restoreVisibility, bool maximizeWhenHidden);

// The screens as the clamping takes them.
TScreenRect DesktopRect();
std::vector<TScreenRect> MonitorRects();

}  // namespace chromlet
