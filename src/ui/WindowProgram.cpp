#include "ui/WindowProgram.h"

#include <QApplication>

#include <cstdlib>
#include <string_view>

#include "ui/MainWindow.h"
#include "ui/QtShell.h"

namespace kn {

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

bool DisplayAvailable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) {
    const std::string_view name(platform);
    if (name.rfind("xcb", 0) != 0 && name.rfind("wayland", 0) != 0) return true;
  }
  return Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

int RunMainWindow(WindowInputs inputs, QtShell* ownerShell, const std::string& openProject) {
  MainWindow window(std::move(inputs));
  if (ownerShell) ownerShell->SetOwner(&window);
  window.show();
  if (!openProject.empty()) window.OpenProject(openProject);
  const int code = QApplication::exec();
  if (ownerShell) ownerShell->SetOwner(nullptr);
  return code;
}

}  // namespace kn
