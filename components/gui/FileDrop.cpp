#include "components/gui/FileDrop.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

#include "core/UnicodeText.h"
#include "core/gui/WindowHelpers_Qt.h"

namespace chromlet {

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

bool TFileDrop::ProcessDrop(const QMimeData* data) { return TakeNames(*GetDroppedFileNames(data)); }

bool TFileDrop::TakeNames(const TWideStringList& names) {
  if (names.Count() == 0) return false;
  files_.clear();
  wideFileNames_.Clear();
  for (int i = 0; i < names.Count(); ++i) {
    wideFileNames_.Add(names.Get(i));
    files_.push_back(WideToUTF8(names.Get(i)));
  }
  fileCount_ = names.Count();
  if (OnDrop) OnDrop(this);
  return true;
}

bool TFileDrop::eventFilter(QObject* watched, QEvent* event) {
  if (watched != control_ || !enableDrop_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // The data is read once, when the drag enters; under X11 every read is a round trip to
      // the source.
      auto* drag = static_cast<QDropEvent*>(event);
      if (event->type() == QEvent::DragEnter) {
        entered_ = GetDroppedFileNames(drag->mimeData());
        dragHasFiles_ = entered_->Count() > 0;
      }
      if (dragHasFiles_) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::DragLeave:
      entered_.reset();
      dragHasFiles_ = false;
      return QObject::eventFilter(watched, event);
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      // A drop from another program under X11 can fail to hand over its data a second time
      // (Qt's X11 drop asks for it again at the drop); the names read on entering stand in.
      bool taken = ProcessDrop(drop->mimeData());
      if (!taken && entered_ && entered_->Count() > 0) taken = TakeNames(*entered_);
      entered_.reset();
      dragHasFiles_ = false;
      if (taken) {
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
