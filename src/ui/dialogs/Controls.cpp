#include "ui/dialogs/Controls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>
#include <algorithm>

namespace kn {

void DigitEdit::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  const bool typed = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
  const bool digits = std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
  if (typed && !digits) {
    QApplication::beep();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

UpDown::UpDown(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  const bool vertical = orientation == Qt::Vertical;
  up_->setArrowType(vertical ? Qt::UpArrow : Qt::RightArrow);
  down_->setArrowType(vertical ? Qt::DownArrow : Qt::LeftArrow);
  for (QToolButton* button : {up_, down_}) {
    // The arrows are no tab stops and do not take the focus from the edits.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
  }
  setFocusPolicy(Qt::NoFocus);
  connect(up_, &QToolButton::clicked, this, [this] { Step(second_); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(first_); });
}

void UpDown::SetRange(int first, int second) {
  first_ = first;
  second_ = second;
  SetPosition(position_);
}

void UpDown::SetPosition(int position) {
  position_ = std::clamp(position, std::min(first_, second_), std::max(first_, second_));
}

void UpDown::Step(int towards) {
  if (position_ == towards) return;
  position_ += towards > position_ ? 1 : -1;
  emit Moved(position_);
}

void UpDown::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = width();
  const int h = height();
  if (orientation_ == Qt::Vertical) {
    up_->setGeometry(0, 0, w, h / 2);
    down_->setGeometry(0, h / 2, w, h - h / 2);
  } else {
    down_->setGeometry(0, 0, w / 2, h);
    up_->setGeometry(w / 2, 0, w - w / 2, h);
  }
}

}  // namespace kn
