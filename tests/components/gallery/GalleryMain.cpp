// chromlet_gallery [--page N] [--png FILE]: shows the gallery window at page N (the first
// page by default); with --png it grabs that page to FILE and quits. The scale comes from
// QT_SCALE_FACTOR, the platform from QT_QPA_PLATFORM (offscreen gets a 1920 × 1080 screen).
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/components/gallery/Gallery.h"

int main(int argc, char** argv) {
  // The offscreen platform's own screen is 800 × 600; popups keep to their screen, so the
  // sheet gets the X screen the Xvfb runs use.
  std::string platform = std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
  QTemporaryDir folder;
  if (platform == "offscreen" && folder.isValid()) {
    const QString config = folder.filePath(QStringLiteral("screen.json"));
    if (std::FILE* f = std::fopen(config.toLocal8Bit().constData(), "w")) {
      std::fputs(R"({"screens": [{"name": "gallery", "x": 0, "y": 0, "width": 1920, "height": 1080}]})", f);
      std::fclose(f);
      platform = "offscreen:configfile=" + config.toStdString();
      setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    }
  }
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
