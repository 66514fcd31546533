#include "ui/dialogs/PropertyDialog.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "ui/dialogs/Controls.h"

namespace kn {

QFont DialogFont() {
  QFont font(QStringLiteral("MS Sans Serif"), 8);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  baseX_ = std::max(1, (letters / 26 + 1) / 2);
  baseY_ = std::max(1, metrics.height());
}

// Rounded to the nearest pixel, as dialog units are mapped.
int DialogUnits::X(int units) const { return (units * baseX_ + 2) / 4; }
int DialogUnits::Y(int units) const { return (units * baseY_ + 4) / 8; }

QString FromProjectText(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToProjectText(const QString& text, qsizetype maxChars) {
  const QByteArray bytes = (maxChars < 0 ? text : text.left(maxChars)).toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

PropertyDialog::PropertyDialog(QWidget* parent, const QString& caption, int width, int height)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      units_(DialogFont()) {
  setFont(DialogFont());
  setWindowTitle(caption);
  setModal(true);
  setFixedSize(units_.X(width), units_.Y(height));
}

void PropertyDialog::Place(QWidget* widget, QRect at, int id) {
  widget->setGeometry(units_.Rect(at.x(), at.y(), at.width(), at.height()));
  if (id != -1) controls_[id] = widget;
}

QPushButton* PropertyDialog::AddButton(int id, const QString& text, QRect at, bool isDefault) {
  auto* button = new QPushButton(text, this);
  // Enter presses the focused button, else the default one.
  button->setAutoDefault(true);
  button->setDefault(isDefault);
  Place(button, at, id);
  return button;
}

QLineEdit* PropertyDialog::AddEdit(int id, QRect at, bool digits) {
  QLineEdit* edit = digits ? new DigitEdit(this) : new QLineEdit(this);
  edit->setFrame(true);
  Place(edit, at, id);
  return edit;
}

QLabel* PropertyDialog::AddLabel(const QString& text, QRect at) {
  auto* label = new QLabel(text, this);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setFocusPolicy(Qt::NoFocus);
  Place(label, at, -1);
  return label;
}

UpDown* PropertyDialog::AddUpDown(int id, const QString& name, Qt::Orientation orientation, QRect at) {
  auto* upDown = new UpDown(orientation, this);
  upDown->setObjectName(name);
  upDown->setAccessibleName(name);
  Place(upDown, at, id);
  return upDown;
}

void PropertyDialog::AddOkCancel(int x, int cancelX, int y) {
  QPushButton* ok = AddButton(kOkId, QStringLiteral("OK"), QRect(x, y, 50, 14), true);
  QPushButton* cancel = AddButton(kCancelId, QStringLiteral("Cancel"), QRect(cancelX, y, 50, 14));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The dialog opens with the focus on its first tab stop, the OK button.
  ok->setFocus();
}

QWidget* PropertyDialog::Control(int id) const {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

QPushButton* PropertyDialog::OkButton() const { return qobject_cast<QPushButton*>(Control(kOkId)); }
QPushButton* PropertyDialog::CancelButton() const { return qobject_cast<QPushButton*>(Control(kCancelId)); }
QLineEdit* PropertyDialog::Edit(int id) const { return qobject_cast<QLineEdit*>(Control(id)); }

}  // namespace kn
