#pragma once
// Driving the property dialogs through their widgets in tests.

#include <QApplication>
#include <QAbstractSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "dsres/Archives.h"
#include "dsres/ResourceArchive.h"
#include "platform/ScriptedShell.h"
#include "ui/dialogs/PropertyDialog.h"

namespace kn::test {

// Replaces an edit's text the way a user does: select everything, type.
inline void TypeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

inline void TypeInto(QAbstractSpinBox* box, const QString& text) {
  box->setFocus();
  box->selectAll();
  QTest::keyClicks(box, text);
}

inline void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

// The label of the dialog that shows text, or null.
inline QLabel* LabelWithText(const QWidget& dialog, const QString& text) {
  for (QLabel* label : dialog.findChildren<QLabel*>())
    if (label->text() == text) return label;
  return nullptr;
}

// Runs drive on the modal dialog once a modal loop shows one; the dialog is
// passed as its PropertyDialog (null when none is up). A dialog that drive
// leaves open (a failed check returns early) is cancelled, so that no test waits.
inline void WhenModal(std::function<void(PropertyDialog*)> drive) {
  QTimer::singleShot(0, [drive = std::move(drive)] {
    auto* dialog = dynamic_cast<PropertyDialog*>(QApplication::activeModalWidget());
    drive(dialog);
    if (dialog && dialog->isVisible()) dialog->reject();
  });
}

// Archives that could not be opened: nothing is found in them.
struct EmptyArchives {
  std::unique_ptr<ResourceArchive> opened = OpenArchive("/nonexistent/terrain.dsres");
  ScriptedShell shell;
  ArchiveSet set{*opened, *opened, shell};
};

}  // namespace kn::test
