#include "ui/dialogs/PropertyDialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace kn {

QString FromProjectText(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToProjectText(const QString& text, qsizetype maxChars) {
  const QByteArray bytes = (maxChars < 0 ? text : text.left(maxChars)).toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QValidator::State ProjectTextValidator::validate(QString& input, int&) const {
  for (const QChar c : input) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.unicode() > 0xff || refused_.contains(c)) return Invalid;
  }
  return Acceptable;
}

int TitleWidth(const QFontMetrics& bold, const QString& caption) { return bold.horizontalAdvance(caption) + 120; }

PropertyDialog::PropertyDialog(QWidget* parent, const QString& caption)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      form_(new QFormLayout),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
  setWindowTitle(caption);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form_);
  layout->addWidget(buttons_);
  // Wide enough for the whole caption in the title bar, beside the window
  // manager's icon and buttons.
  QFont bold = font();
  bold.setBold(true);
  layout->addItem(new QSpacerItem(TitleWidth(QFontMetrics(bold), caption), 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
  // The dialog keeps the size its fields need.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  form_->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
  OkButton()->setDefault(true);
  OkButton()->setToolTip(tr("Keep the changes and close"));
  CancelButton()->setToolTip(tr("Close without changing anything"));
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QPushButton* PropertyDialog::OkButton() const { return buttons_->button(QDialogButtonBox::Ok); }
QPushButton* PropertyDialog::CancelButton() const { return buttons_->button(QDialogButtonBox::Cancel); }

void PropertyDialog::EndFields() {
  QWidget* first = nullptr;
  QWidget* last = nullptr;
  for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
    if (w == OkButton() || w == CancelButton() || buttons_->isAncestorOf(w)) continue;
    if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) {
      if (!first) first = w;
      last = w;
    }
  }
  if (last) setTabOrder(last, OkButton());
  setTabOrder(OkButton(), CancelButton());
  // The dialog opens on its first field, not on the default button.
  if (first) first->setFocus();
}

QLineEdit* PropertyDialog::AddNameField(const QString& label, int maxChars, const QString& what,
                                        const QString& refused) {
  auto* edit = new QLineEdit(this);
  edit->setMaxLength(maxChars);
  edit->setValidator(new ProjectTextValidator(refused, edit));
  QString tip = tr("%1: at most %2 characters").arg(what).arg(maxChars);
  if (!refused.isEmpty()) {
    QStringList shown;
    for (const QChar c : refused) shown << (c == QLatin1Char(' ') ? tr("space") : QString(c));
    tip += tr(", without %1").arg(shown.join(QStringLiteral(" ")));
  }
  edit->setToolTip(tip + QLatin1Char('.'));
  // Wide enough for the longest name.
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('W')) * std::min(maxChars, 20) / 2 +
                        edit->fontMetrics().averageCharWidth() * std::min(maxChars, 20) / 2 + 12);
  form_->addRow(label, edit);
  return edit;
}

}  // namespace kn
