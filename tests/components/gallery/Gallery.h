// The gallery: one page per interface issue with every control in every state, on the dark
// skin, for looking at. `chromlet_gallery --page N --png FILE` grabs a page to a picture;
// without --png the window stays open (for Xvfb and xdotool). Pages register themselves
// with CHROMLET_GALLERY_PAGE in their own file.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QTabWidget;

namespace chromlet {

class TStyleGui;

namespace gallery {

struct TPage {
  int Issue = 0;
  QString Title;
  // Builds the page's controls into the page widget (the page's size is set by the builder).
  std::function<void(QWidget* page)> Build;
};

std::vector<TPage>& Pages();
struct TRegistration {
  TRegistration(int issue, const char* title, std::function<void(QWidget*)> build);
};
#define CHROMLET_GALLERY_PAGE(issue, title, function) \
  [[maybe_unused]] static const ::chromlet::gallery::TRegistration kGalleryPage##issue(issue, title, function)

// The window: a page control with one tab per registered page, and the form's skin.
class TGalleryWindow : public QWidget {
  Q_OBJECT

 public:
  TGalleryWindow();
  TStyleGui* Skin() const { return skin_; }
  // The page of that issue, or none.
  QWidget* Page(int issue) const;
  void ShowPage(int issue);
  QTabWidget* Tabs() const { return tabs_; }

 private:
  TStyleGui* skin_;
  QTabWidget* tabs_;
  std::vector<std::pair<int, QWidget*>> pages_;
};

// Puts the controls marked "galleryState" (hover, pressed) into that state, and calls the
// invokable method a control names in "galleryInvoke" (a menu or popup opened).
void ApplyStates(QWidget* page);
// The page as a picture; the controls marked "galleryFocus" are grabbed one by one with the
// focus and pasted in, so every focus sample shows its focus; open popups, menus and hint
// windows are pasted where they stand.
QImage GrabPage(QWidget* page);

// A text picture of 16 pixels from 16 rows of art: ' ' empty, '.' a third, '+' two thirds,
// '#' full.
std::string HexFromArt(const std::vector<std::string>& rows);

}  // namespace gallery
}  // namespace chromlet
