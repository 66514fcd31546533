#pragma once
// What the three property dialogs share: their font, their layout in dialog
// units, the controls known by their numbers, and the OK and Cancel buttons
// (numbers 1 and 2; OK is the default button).

#include <QDialog>
#include <QFont>
#include <QRect>
#include <map>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kn {

class UpDown;

inline constexpr int kOkId = 1;
inline constexpr int kCancelId = 2;
// The name edit of the tile and placeable dialogs.
inline constexpr int kNameEditId = 1001;
// Tile and placeable names: their 20-byte fields keep the terminator.
inline constexpr qsizetype kNameChars = 15;

// The dialogs' font: 8 point, sans serif.
QFont DialogFont();

// Dialog units of a font: x quarters of its average character width
// (measured over the 52 letters, rounded), y eighths of its height.
class DialogUnits {
public:
  explicit DialogUnits(const QFont& font);
  int X(int units) const;
  int Y(int units) const;
  QRect Rect(int x, int y, int width, int height) const { return QRect(X(x), Y(y), X(width), Y(height)); }
  int BaseX() const { return baseX_; }
  int BaseY() const { return baseY_; }

private:
  int baseX_;
  int baseY_;
};

// The 8-bit text of the project's names: one byte per character, so that a
// name read from a file comes back byte for byte; characters past U+00FF
// become '?'. Text is cut to at most maxChars characters.
QString FromProjectText(const std::string& text);
std::string ToProjectText(const QString& text, qsizetype maxChars = -1);

class PropertyDialog : public QDialog {
public:
  // The control of the given number, or null.
  QWidget* Control(int id) const;
  QPushButton* OkButton() const;
  QPushButton* CancelButton() const;
  QLineEdit* Edit(int id) const;
  const DialogUnits& Units() const { return units_; }

protected:
  // Caption and size in dialog units; the controls are added in tab order.
  PropertyDialog(QWidget* parent, const QString& caption, int width, int height);

  QPushButton* AddButton(int id, const QString& text, QRect at, bool isDefault = false);
  QLineEdit* AddEdit(int id, QRect at, bool digits = false);
  QLabel* AddLabel(const QString& text, QRect at);
  UpDown* AddUpDown(int id, const QString& name, Qt::Orientation orientation, QRect at);
  // OK at (x, y) and Cancel at (cancelX, y), both 50 x 14.
  void AddOkCancel(int x, int cancelX, int y);

private:
  void Place(QWidget* widget, QRect at, int id);

  DialogUnits units_;
  std::map<int, QWidget*> controls_;
};

}  // namespace kn
