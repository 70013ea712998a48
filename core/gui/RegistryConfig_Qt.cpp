/*
 * Carries a form's rectangle, maximized state and visibility between a live QWidget and the
 * settings store. Saving reads the form and hands plain values to WriteWindowPlacementValues;
 * loading reads them back, clamps the rectangle against the present screens, and then applies
 * geometry, window state and visibility in that order. Both directions take the form's current
 * rectangle from NormalRect, converted to the TScreenRect the core functions work with.
 */
#include "core/gui/RegistryConfig_Qt.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace chromlet {

namespace {

TScreenRect ToScreenRect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

QRect NormalRect(const QWidget* form) {
  // In these three states geometry() need not be the rectangle the form returns to, so
  // normalGeometry() is asked instead.
  const bool changed = form->isMaximized() || form->isMinimized() || form->isFullScreen();
  const QRect normal = changed ? form->normalGeometry() : form->geometry();
  // Qt can report an empty normal geometry, and an empty rectangle would be useless to store or
  // clamp, so the current geometry stands in.
  return normal.isEmpty() ? form->geometry() : normal;
}

enum class TShowState { Hidden, Normal, NoActivate, Maximized };

}  // namespace

TScreenRect DesktopRect() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  return primary != nullptr ? ToScreenRect(primary->virtualGeometry()) : TScreenRect{};
}

std::vector<TScreenRect> MonitorRects() {
  std::vector<TScreenRect> monitors;
  for (const QScreen* screen : QGuiApplication::screens())
    monitors.push_back(ToScreenRect(screen->geometry()));
  return monitors;
}

bool SaveWindowPlacement(TSettingsStore& key, QWidget* form, std::string_view prefix) {
  if (form == nullptr) return false;
  return WriteWindowPlacementValues(key, prefix, form->isMaximized(), form->isVisible(),
                                    ToScreenRect(NormalRect(form)));
}

bool LoadWindowPlacement(TSettingsStore& key, QWidget* form, std::string_view prefix,
                         bool restoreVisibility, bool maximizeWhenHidden) {
  if (form == nullptr) return false;
  const TWindowPlacementValues stored = ReadWindowPlacementValues(key, prefix);
  const TScreenRect placed =
      ClampWindowPlacement(stored, ToScreenRect(NormalRect(form)), DesktopRect(), MonitorRects());

  bool visible = form->isVisible();
  TShowState state = !visible              ? TShowState::Hidden
                     : form->isMaximized() ? TShowState::Maximized
                                           : TShowState::Normal;
  bool result = false;
  if (restoreVisibility) {
    // Without a stored flag the form's own visibility stays in force, but the result is still
    // false.
    if (stored.Visible) visible = *stored.Visible;
    result = stored.Visible.value_or(false);
    state = visible ? TShowState::NoActivate : TShowState::Hidden;
  }
  // A form that is to stay hidden ignores the stored maximized flag unless maximizeWhenHidden is
  // set; then Maximized replaces Hidden and the form is shown.
  const bool maximize = stored.Maximized.value_or(false) && (maximizeWhenHidden || visible);
  if (maximize) state = TShowState::Maximized;

  // The normal rectangle is set in the normal state; maximizing afterwards keeps it as the
  // rectangle the window returns to.
  const Qt::WindowStates special = Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen;
  form->setWindowState(form->windowState() & ~special);
  form->setGeometry(placed.Left, placed.Top, placed.Width, placed.Height);
  if (state == TShowState::Maximized)
    form->setWindowState(form->windowState() | Qt::WindowMaximized);

  switch (state) {
    case TShowState::Hidden:
      form->hide();
      break;
    case TShowState::NoActivate: {
      // The attribute matters while show() runs; putting the old value back lets later shows take
      // the focus as before.
      const bool saved = form->testAttribute(Qt::WA_ShowWithoutActivating);
      form->setAttribute(Qt::WA_ShowWithoutActivating, true);
      form->show();
      form->setAttribute(Qt::WA_ShowWithoutActivating, saved);
      break;
    }
    case TShowState::Normal:
    case TShowState::Maximized:
      form->show();
      break;
  }
  return result;
}

}  // namespace chromlet
