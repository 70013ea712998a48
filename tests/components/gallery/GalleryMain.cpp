// chromlet_gallery [--page N] [--png FILE]: shows the gallery window at page N (the first
// page by default); with --png it grabs that page to FILE and quits. The scale comes from
// QT_SCALE_FACTOR, the platform from QT_QPA_PLATFORM.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/components/gallery/Gallery.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int page = 0;
  std::string png;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--page") == 0 && i + 1 < argc) {
      page = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
      png = argv[++i];
    } else {
      std::fprintf(stderr, "usage: chromlet_gallery [--page N] [--png FILE]\n");
      return 2;
    }
  }
  chromlet::gallery::TGalleryWindow window;
  if (page == 0 && !chromlet::gallery::Pages().empty()) page = chromlet::gallery::Pages().front().Issue;
  if (!window.Page(page)) {
    std::fprintf(stderr, "no gallery page %d\n", page);
    return 2;
  }
  window.ShowPage(page);
  window.show();
  QApplication::processEvents();
  chromlet::gallery::ApplyStates(window.Page(page));
  if (png.empty()) return app.exec();
  const QImage sheet = chromlet::gallery::GrabPage(&window);
  if (!sheet.save(QString::fromStdString(png))) {
    std::fprintf(stderr, "cannot write %s\n", png.c_str());
    return 1;
  }
  return 0;
}
