// Menus of file lists (QMenu): a submenu filled from a TWideStringList, and the recent-file
// list's menu with its click. Each item's Tag is its list index, kept in QAction::data().
#pragma once

#include <functional>

#include "core/RecentFiles.h"
#include "core/WideStringList.h"

class QAction;
class QMenu;

namespace chromlet {

using TMenuClickHandler = std::function<void(QAction* item)>;

// The item's one click handler from here, replacing the one set before (an empty handler removes
// it); it is kept with the item, so a copy of the item (CloneMenuItem) gets it too.
void SetMenuClickHandler(QAction* item, const TMenuClickHandler& handler);
TMenuClickHandler MenuClickHandler(const QAction* item);

// Item firstIndex + i shows entry i (made and appended when the menu lacks it): caption the
// entry ("&" shown as it is), Tag i, checkable in one exclusive group when radio, and the
// handler as its only click handler from here. Items after the last entry are removed; the
// menu is enabled only when it holds an item.
void FillMenuWithList(QMenu* menu, const TWideStringList& list, bool radio, int firstIndex,
                      const TMenuClickHandler& handler);

// Rebuilds the menu from the list; a click on an item runs MenuClick. The list must outlive
// the menu's items.
void UpdateMenu(TRecentFiles& recentFiles, QMenu* menu);

// The list's MenuClick for the item's Tag; rebuilds the item's menu when the entry went.
void MenuClick(TRecentFiles& recentFiles, QAction* item);

}  // namespace chromlet
