#include "components/gui/FileDrop.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

#include "core/UnicodeText.h"
#include "core/gui/WindowHelpers_Qt.h"

namespace chromlet {

namespace {
bool HasLocalFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return false;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) return true;
  return false;
}
}  // namespace

TFileDrop::TFileDrop(QObject* owner) : QObject(owner) {}

TFileDrop::~TFileDrop() { Release(); }

void TFileDrop::Release() {
  if (control_) {
    control_->removeEventFilter(this);
    control_->setAcceptDrops(false);
  }
  control_ = nullptr;
  enableDrop_ = false;
}

void TFileDrop::SetDropControl(QWidget* control) {
  if (control == control_) return;
  Release();
  if (control == nullptr) return;
  control_ = control;
  control_->installEventFilter(this);
  SetEnableDrop(true);
}

void TFileDrop::SetEnableDrop(bool enable) {
  if (!control_) return;
  enableDrop_ = enable;
  control_->setAcceptDrops(enable);
}

bool TFileDrop::ProcessDrop(const QMimeData* data) {
  const std::unique_ptr<TWideStringList> names = GetDroppedFileNames(data);
  if (names->Count() == 0) return false;
  files_.clear();
  wideFileNames_.Clear();
  for (int i = 0; i < names->Count(); ++i) {
    wideFileNames_.Add(names->Get(i));
    files_.push_back(WideToUTF8(names->Get(i)));
  }
  fileCount_ = names->Count();
  if (OnDrop) OnDrop(this);
  return true;
}

bool TFileDrop::eventFilter(QObject* watched, QEvent* event) {
  if (watched != control_ || !enableDrop_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      if (HasLocalFile(drag->mimeData())) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (ProcessDrop(drop->mimeData())) {
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
      } else {
        drop->ignore();
      }
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}

}  // namespace chromlet
