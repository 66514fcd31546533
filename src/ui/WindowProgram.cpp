#include "ui/WindowProgram.h"

#include <QApplication>

#include "ui/MainWindow.h"
#include "ui/QtShell.h"

namespace kn {

int RunMainWindow(WindowInputs inputs, QtShell* ownerShell, const std::string& openProject) {
  MainWindow window(std::move(inputs));
  if (ownerShell) ownerShell->SetOwner(&window);
  window.show();
  window.OfferRecovery();
  if (!openProject.empty()) window.OpenProject(openProject);
  const int code = QApplication::exec();
  if (ownerShell) ownerShell->SetOwner(nullptr);
  return code;
}

}  // namespace kn
