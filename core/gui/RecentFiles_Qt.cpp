#include "core/gui/RecentFiles_Qt.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QString>
#include <algorithm>
#include <utility>

namespace chromlet {

namespace {

constexpr const char* kRadioGroupName = "FillMenuWithListGroup";

// The menu's exclusive group of radio items; made on first need.
QActionGroup* RadioGroup(QMenu* menu, bool make) {
  auto* group = menu->findChild<QActionGroup*>(kRadioGroupName, Qt::FindDirectChildrenOnly);
  if (group == nullptr && make) {
    group = new QActionGroup(menu);
    group->setObjectName(kRadioGroupName);
    group->setExclusive(true);
  }
  return group;
}

// The handler lives in a child of the item, which also owns the connection: replacing the
// child replaces the handler.
class TMenuClickBinding : public QObject {
 public:
  TMenuClickBinding(QAction* item, TMenuClickHandler handler) : QObject(item), Handler(std::move(handler)) {
    setObjectName(QString::fromLatin1(kBindingName));
    QObject::connect(item, &QAction::triggered, this, [this, item] {
      // A copy: the handler may replace this binding while it runs.
      const TMenuClickHandler run = Handler;
      run(item);
    });
  }
  static constexpr const char* kBindingName = "MenuClickBinding";
  TMenuClickHandler Handler;
};

TMenuClickBinding* Binding(const QAction* item) {
  for (QObject* child : item->children())
    if (auto* binding = dynamic_cast<TMenuClickBinding*>(child)) return binding;
  return nullptr;
}

}  // namespace

void SetMenuClickHandler(QAction* item, const TMenuClickHandler& handler) {
  if (item == nullptr) return;
  if (TMenuClickBinding* old = Binding(item)) {
    // Later: its handler may be the one running now.
    QObject::disconnect(item, nullptr, old, nullptr);
    old->setParent(nullptr);
    old->deleteLater();
  }
  if (handler) new TMenuClickBinding(item, handler);
}

TMenuClickHandler MenuClickHandler(const QAction* item) {
  if (item == nullptr) return {};
  const TMenuClickBinding* binding = Binding(item);
  return binding ? binding->Handler : TMenuClickHandler{};
}

void FillMenuWithList(QMenu* menu, const TWideStringList& list, bool radio, int firstIndex,
                      const TMenuClickHandler& handler) {
  if (menu == nullptr) return;
  firstIndex = std::max(firstIndex, 0);
  QActionGroup* group = RadioGroup(menu, radio);
  const int count = list.Count();
  for (int i = 0; i < count; ++i) {
    QList<QAction*> items = menu->actions();
    QAction* item;
    if (firstIndex + i < items.size()) {
      item = items[firstIndex + i];
    } else {
      item = new QAction(menu);
      menu->addAction(item);
    }
    // A file name is shown as it is: "&" would otherwise mark a shortcut letter.
    item->setText(QString::fromStdU16String(list.Get(i)).replace('&', QStringLiteral("&&")));
    item->setData(i);
    item->setCheckable(radio);
    if (radio) {
      group->addAction(item);
    } else if (group != nullptr && item->actionGroup() == group) {
      group->removeAction(item);
    }
    SetMenuClickHandler(item, handler);
  }
  QList<QAction*> items = menu->actions();
  for (qsizetype k = items.size() - 1; k >= qsizetype{firstIndex} + count; --k) {
    menu->removeAction(items[k]);
    // Later: the item may be the one whose click is running.
    if (items[k]->parent() == menu) items[k]->deleteLater();
  }
  menu->menuAction()->setEnabled(!menu->actions().isEmpty());
}

void UpdateMenu(TRecentFiles& recentFiles, QMenu* menu) {
  FillMenuWithList(menu, recentFiles.Files, false, 0,
                   [&recentFiles](QAction* item) { MenuClick(recentFiles, item); });
}

void MenuClick(TRecentFiles& recentFiles, QAction* item) {
  if (item == nullptr) return;
  bool isNumber = false;
  const int tag = item->data().toInt(&isNumber);
  if (!isNumber) return;
  if (recentFiles.MenuClick(tag))
    if (auto* menu = qobject_cast<QMenu*>(item->parent())) UpdateMenu(recentFiles, menu);
}

}  // namespace chromlet
