/*
 * Connects the interface's controller widgets through a custom Qt event and through searches of
 * the widget tree. A message is posted or sent to a widget, where TControllerWidget::event handles
 * setting a value and taking focus itself and hands other codes to ControllerMessage. The tree
 * functions find controllers by a cast to TController.
 */
#include "grading/gui/Controller_Qt.h"

#include <QCoreApplication>
#include <QVariant>

namespace chromlet {

namespace {

// The curve editor box is told apart by its class name: it is a control of the interface
// that this unit does not link.
constexpr const char* kEnvelopeGraphBox = "chromlet::TEnvelopeGraphBox";

// The search covers all levels below control but not control itself. Setting the property by name
// reaches the curve editor without needing its type.
void SetIsolateOnDescendants(QWidget* control, bool flag) {
  if (!control) return;
  for (QWidget* child : control->findChildren<QWidget*>()) {
    if (auto* controller = dynamic_cast<TController*>(child)) controller->SetIsolate(flag);
    else if (child->inherits(kEnvelopeGraphBox)) child->setProperty("Isolate", flag);
  }
}

}  // namespace

QEvent::Type TControllerMessage::EventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void PostControllerMessage(QWidget* control, uint32_t message, int32_t wParam) {
  // The event queue takes ownership and deletes the event after delivery, so it must come from the
  // heap. SendControllerMessage delivers before it returns and can use a local.
  if (control) QCoreApplication::postEvent(control, new TControllerMessage(message, wParam));
}

void SendControllerMessage(QWidget* control, uint32_t message, int32_t wParam) {
  if (!control) return;
  TControllerMessage event(message, wParam);
  QCoreApplication::sendEvent(control, &event);
}

TControllerWidget::TControllerWidget(QWidget* parent) : QWidget(parent) {}

std::string TControllerWidget::GetName() const { return objectName().toStdString(); }

std::string TControllerWidget::GetText() const { return windowTitle().toStdString(); }

std::string TControllerWidget::ClassName() const {
  std::string name = metaObject()->className();
  // Qt reports the name with its namespace; only the part after the last colons is kept.
  if (const size_t colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
  return name;
}

bool TControllerWidget::event(QEvent* e) {
  if (e->type() == TControllerMessage::EventType()) {
    // The cast relies on the registered type number, so no other event class may use it. A value
    // travels as an integer where 65535 stands for 1.0, so 13107 sets 0.2.
    const auto* message = static_cast<const TControllerMessage*>(e);
    if (message->Message == TControllerMessage::kSetValue)
      SetControllerValueS(static_cast<float>(message->WParam / 65535.0));
    else if (message->Message == TControllerMessage::kTakeFocus)
      setFocus(Qt::OtherFocusReason);
    else
      ControllerMessage(message->Message, message->WParam);
    return true;
  }
  return QWidget::event(e);
}

void TControllerWidget::ControllerMessage(uint32_t, int32_t) {}

void RegisterControllersIn(TControllersArray& array, QWidget* control) {
  if (!control) return;
  for (QWidget* child : control->findChildren<QWidget*>())
    if (auto* controller = dynamic_cast<TController*>(child)) controller->SetControllersArray(&array);
}

void ClearIsolateOnChildren(QWidget* control) { SetIsolateOnDescendants(control, false); }

void SetIsolateInPanel(QWidget* panel, bool flag) { SetIsolateOnDescendants(panel, flag); }

}  // namespace chromlet
