// chromlet_drag_source LIST X Y: a small window at X, Y titled "Chromlet drag source" that, when
// pressed, drags the URLs listed one a line in the UTF-8 file LIST (a line starting with "/" is
// a local file, any other a URL as written) and prints the drop's action ("copy" or "none")
// before it quits. For the drop test on a real X screen; not installed.
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class TSource : public QWidget {
 public:
  explicit TSource(QList<QUrl> urls) : urls_(std::move(urls)) {
    setWindowTitle(QStringLiteral("Chromlet drag source"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    resize(120, 80);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x40, 0x90, 0x40));
    setPalette(p);
    setAutoFillBackground(true);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls(urls_);
    drag->setMimeData(data);
    const Qt::DropAction action = drag->exec(Qt::CopyAction);
    std::printf("%s\n", action == Qt::CopyAction ? "copy" : "none");
    std::fflush(stdout);
    QApplication::quit();
  }

 private:
  QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: chromlet_drag_source LIST X Y\n");
    return 2;
  }
  QFile list(QString::fromLocal8Bit(argv[1]));
  if (!list.open(QIODevice::ReadOnly)) return 2;
  QList<QUrl> urls;
  for (const QString& line : QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    urls << (line.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(line) : QUrl(line));
  TSource source(urls);
  source.move(std::atoi(argv[2]), std::atoi(argv[3]));
  source.show();
  return app.exec();
}
