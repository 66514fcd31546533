#include "ui/support/RecordingPreview.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>

#include "preview/Input.h"

namespace kn::test {

namespace {

MouseButton ButtonOf(Qt::MouseButton button) {
  return button == Qt::RightButton ? MouseButton::Right : button == Qt::MiddleButton ? MouseButton::Middle : MouseButton::Left;
}

}  // namespace

void RecordingPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (events_) events_->PreviewResized(width(), height());
}

void RecordingPreview::mousePressEvent(QMouseEvent* event) {
  if (!events_) return;
  const QPoint at = event->position().toPoint();
  events_->PreviewPressed(ButtonOf(event->button()), at.x(), at.y(), event->modifiers().testFlag(Qt::ControlModifier));
}

void RecordingPreview::mouseReleaseEvent(QMouseEvent* event) {
  if (events_) events_->PreviewReleased(ButtonOf(event->button()));
}

void RecordingPreview::mouseMoveEvent(QMouseEvent* event) {
  if (events_) events_->PreviewMoved(event->position().toPoint().x(), event->position().toPoint().y());
}

void RecordingPreview::keyPressEvent(QKeyEvent* event) {
  if (events_ && event->key() == Qt::Key_Delete) events_->PreviewDeleteKey();
}

}  // namespace kn::test
