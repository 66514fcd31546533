#pragma once
// The two controls of the property dialogs that Qt has no widget for: an
// edit that takes only typed digits, and a bare up-down pair of arrows.

#include <QLineEdit>
#include <QWidget>

class QToolButton;

namespace kn {

// Refuses every typed character that is not a digit 0-9. Text set by the
// program (a stored "-3") is shown as it is, and editing keys, pasting and
// deleting work as in any edit.
class DigitEdit : public QLineEdit {
public:
  explicit DigitEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// Two arrows that step a position between two limits, without wrapping. The
// up (or right) arrow moves one step towards the second limit, the down (or
// left) arrow towards the first; the first limit may be the larger, which
// turns the arrows round. Moved is sent for each step that changes the position.
class UpDown : public QWidget {
  Q_OBJECT
public:
  UpDown(Qt::Orientation orientation, QWidget* parent = nullptr);

  void SetRange(int first, int second);
  int Position() const { return position_; }
  void SetPosition(int position);

  QToolButton* UpButton() const { return up_; }      // up, or right when horizontal
  QToolButton* DownButton() const { return down_; }  // down, or left when horizontal

signals:
  void Moved(int position);

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void Step(int towards);

  Qt::Orientation orientation_;
  QToolButton* up_;
  QToolButton* down_;
  int first_ = 0;
  int second_ = 0;
  int position_ = 0;
};

}  // namespace kn
