// Files dropped onto a control: the component watches its control's drag and drop events
// (text/uri-list) and keeps the local files of the last drop, in the order they came, as
// UTF-16 names and as UTF-8 names (nothing is lost in either). Remote addresses are left out;
// a drop with no local file is refused, so the pointer shows that no drop is possible. A file
// list from the clipboard goes the same way (ProcessDrop). The names are read when a drag
// enters and stand in for a drop whose data can no longer be read. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/FileDrop.h"
#include "core/WideStringList.h"

class QMimeData;

namespace chromlet {

class TFileDrop : public QObject {
  Q_OBJECT

 public:
  explicit TFileDrop(QObject* owner = nullptr);
  ~TFileDrop() override;

  QWidget* DropControl() const { return control_; }
  // Another control: the old one is let go, this one watched and its drops switched on. None:
  // let go, drops off.
  void SetDropControl(QWidget* control);
  bool EnableDrop() const { return enableDrop_; }
  // Only while a control is set.
  void SetEnableDrop(bool enable);

  const TFileNameList& WideFileNames() const { return wideFileNames_; }
  const std::vector<std::string>& Files() const { return files_; }
  int32_t FileCount() const { return fileCount_; }
  std::function<void(TFileDrop*)> OnDrop;

  // Takes the local files of a drop or a clipboard list and fires OnDrop; false (and nothing
  // changed) when it holds none.
  bool ProcessDrop(const QMimeData* data);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool TakeNames(const TWideStringList& names);
  void Release();
  QPointer<QWidget> control_;
  bool enableDrop_ = false;
  TFileNameList wideFileNames_;
  std::vector<std::string> files_;
  int32_t fileCount_ = 0;
  // The local files of the drag under way, read when it entered.
  std::unique_ptr<TWideStringList> entered_;
  bool dragHasFiles_ = false;
};

}  // namespace chromlet
