// The widget side of the controllers: the base of every own value control, the two program
// messages every controller answers, and the walks over a window's child widgets that register
// controllers in an array and set their isolate flags. Main thread only.
#pragma once

#include <QEvent>
#include <QWidget>

#include <cstdint>
#include <string>

#include "grading/Controller.h"

namespace chromlet {

// Message 0x0401 sets ControllerValueS to WParam / 65535 (WParam a signed 32-bit integer), so
// 1.0 takes 65535; 0x0402 gives the control the keyboard focus; 0x0403 tells a slider that its
// number editor lost the focus.
class TControllerMessage : public QEvent {
 public:
  static constexpr uint32_t kSetValue = 0x0401;
  static constexpr uint32_t kTakeFocus = 0x0402;
  static constexpr uint32_t kEditorLostFocus = 0x0403;

  TControllerMessage(uint32_t message, int32_t wParam) : QEvent(EventType()), Message(message), WParam(wParam) {}
  static QEvent::Type EventType();

  const uint32_t Message;
  const int32_t WParam;
};

// Queues the message for the control (an editor hands its value or the focus back this way).
void PostControllerMessage(QWidget* control, uint32_t message, int32_t wParam);
// Delivers it at once.
void SendControllerMessage(QWidget* control, uint32_t message, int32_t wParam);

// A widget that is a controller. Name is the object name, text the window title unless a
// control says otherwise, class name the meta-object's without the namespace.
class TControllerWidget : public QWidget, public TController {
  Q_OBJECT

 public:
  explicit TControllerWidget(QWidget* parent = nullptr);

  std::string GetName() const override;
  std::string GetText() const override;
  std::string ClassName() const override;

 protected:
  bool event(QEvent* e) override;
  // Messages other than 0x0401 and 0x0402 (0x0403 for a slider); nothing by default.
  virtual void ControllerMessage(uint32_t message, int32_t wParam);
};

// Gives the array to every controller among the control's descendants, depth first in child
// order.
void RegisterControllersIn(TControllersArray& array, QWidget* control);
// Every controller's own isolate flag, and the Isolate property of every curve editor box
// (class chromlet::TEnvelopeGraphBox), among the descendants: cleared, or set to the flag.
void ClearIsolateOnChildren(QWidget* control);
void SetIsolateInPanel(QWidget* panel, bool flag);

}  // namespace chromlet
