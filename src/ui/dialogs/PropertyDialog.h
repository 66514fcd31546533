#pragma once
// What the three property dialogs share: a form of labelled fields above OK
// and Cancel (OK is the default button), the fields that limit what can be
// typed into them, and the one text conversion of the project's names.

#include <QDialog>
#include <QString>
#include <QValidator>
#include <string>

class QDialogButtonBox;
class QFontMetrics;
class QFormLayout;
class QLineEdit;
class QPushButton;

namespace kn {

// Tile and placeable names: their 20-byte fields keep the terminator.
inline constexpr int kNameChars = 15;

// The 8-bit text of the project's names: one byte per character, so that a
// name read from a file comes back byte for byte; characters past U+00FF
// become '?'. Text is cut to at most maxChars characters.
QString FromProjectText(const std::string& text);
std::string ToProjectText(const QString& text, qsizetype maxChars = -1);

// Refuses, while typing or pasting, every character a project name cannot
// hold: control characters, characters past U+00FF (the names are 8-bit)
// and the characters listed as refused.
class ProjectTextValidator : public QValidator {
public:
  explicit ProjectTextValidator(QString refused = {}, QObject* parent = nullptr)
      : QValidator(parent), refused_(std::move(refused)) {}
  State validate(QString& input, int& position) const override;

private:
  QString refused_;
};

// The width a dialog needs for its caption in the title bar (in the bold
// font window managers draw it in), with room for their icon and buttons.
int TitleWidth(const QFontMetrics& bold, const QString& caption);

class PropertyDialog : public QDialog {
public:
  QPushButton* OkButton() const;
  QPushButton* CancelButton() const;

protected:
  explicit PropertyDialog(QWidget* parent, const QString& caption);

  // The form the fields go into, in tab order; the buttons come last.
  QFormLayout* Form() const { return form_; }
  // A field for a name of at most maxChars characters that refuses the
  // characters in refused; its tooltip says both.
  QLineEdit* AddNameField(const QString& label, int maxChars, const QString& what, const QString& refused = {});
  // After the last field: Tab goes from it to OK, then Cancel.
  void EndFields();

private:
  QFormLayout* form_;
  QDialogButtonBox* buttons_;
};

}  // namespace kn
