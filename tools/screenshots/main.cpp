// kn-screenshots WORLD OUTDIR: opens the window on WORLD/sample.knw (the
// sample world of kn-make-sample) as `kestrel-nwn --open` does, with the
// OpenGL preview, and saves three pictures of it into OUTDIR: the tile view
// of an assembled tile, the walkmesh view of its painted faces and the
// placeable view. Needs a display and an OpenGL context; every step goes
// through the window's own commands and trees.
#include <QApplication>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "app/WindowStart.h"
#include "preview/Input.h"
#include "platform/ScriptedShell.h"
#include "platform/Settings.h"
#include "preview/gl/GlPreviewWidget.h"
#include "preview/gl/GlStartup.h"
#include "ui/MainWindow.h"
#include "ui/Trees.h"

namespace {

namespace fs = std::filesystem;

// Lets the window lay itself out and the preview draw.
void Settle() {
  QEventLoop loop;
  QTimer::singleShot(300, &loop, &QEventLoop::quit);
  loop.exec();
}

// Selects the project tree's item of that text, as a click on it does.
bool Select(kn::MainWindow& window, const char* text) {
  const auto found = window.Projects().findItems(QString::fromUtf8(text), Qt::MatchExactly | Qt::MatchRecursive);
  if (found.size() != 1) {
    std::cerr << "kn-screenshots: no single project item \"" << text << "\"\n";
    return false;
  }
  window.Projects().scrollToItem(found.front());
  window.Projects().setCurrentItem(found.front());
  Settle();
  return true;
}

bool Save(kn::MainWindow& window, const fs::path& file) {
  Settle();
  if (!window.grab().save(QString::fromStdString(file.string()), "PNG")) {
    std::cerr << "kn-screenshots: cannot write " << file << "\n";
    return false;
  }
  std::cout << file.string() << "\n";
  return true;
}

// A plain left click in the preview at a share of its width and height.
void ClickPreview(kn::MainWindow& window, double x, double y) {
  const QWidget* preview = window.findChild<QWidget*>(QStringLiteral("preview"));
  const int px = static_cast<int>(preview->width() * x), py = static_cast<int>(preview->height() * y);
  window.PreviewPressed(kn::MouseButton::Left, px, py, false);
  window.PreviewReleased(kn::MouseButton::Left);
}

// The three views, each saved as it is shown: the window frames what is
// selected by itself.
bool TakePictures(kn::MainWindow& window, const fs::path& out) {
  Settle();
  // "Court": four nodes joined at their doors, faces painted;
  // one node picked shows its outline and its numbered doors.
  if (!Select(window, "Court")) return false;
  ClickPreview(window, 0.4, 0.55);
  if (!Save(window, out / "tile-view.png")) return false;
  window.Actions().viewWalkmesh->trigger();
  if (!Save(window, out / "walkmesh-view.png")) return false;
  window.Actions().viewTile->trigger();
  // "Lamp": a post and its head.
  if (!Select(window, "Lamp")) return false;
  return Save(window, out / "placeable-view.png");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kn;
  if (argc != 3) {
    std::cerr << "Usage: kn-screenshots WORLD OUTDIR\n"
                 "WORLD is a folder written by kn-make-sample; the pictures go into OUTDIR.\n";
    return 2;
  }
  const fs::path world = fs::absolute(argv[1]);
  const fs::path out = fs::absolute(argv[2]);
  std::error_code ec;
  fs::create_directories(out / "settings", ec);
  if (ec) {
    std::cerr << "kn-screenshots: cannot create " << out << ": " << ec.message() << "\n";
    return 1;
  }
  if (std::optional<int> noDisplay = CheckDisplay(std::cerr)) return *noDisplay;
  QApplication application(argc, argv);

  // Settings of this run only, naming the world's archives.
  const fs::path settingsFile = out / "settings" / "settings.ini";
  if (!WriteSettings(settingsFile, Settings{world.string() + "/", out.string() + "/", ""})) {
    std::cerr << "kn-screenshots: cannot write " << settingsFile << "\n";
    return 1;
  }
  ScriptedShell shell;
  WindowStart start{settingsFile, (world / "sample.knw").string(), [&shell]() -> std::unique_ptr<PreviewSurface> {
                      GlProbe probe = ProbeGlContext();
                      if (!probe.ok) {
                        std::cerr << "kn-screenshots: no OpenGL context: " << probe.reason << "\n";
                        return nullptr;
                      }
                      auto widget = std::make_unique<GlPreviewWidget>(nullptr, probe.maxTextureSize);
                      widget->SetSetupFailed([](const std::string& reason) {
                        std::cerr << "kn-screenshots: the preview cannot draw: " << reason << "\n";
                        std::exit(1);
                      });
                      return widget;
                    },
                    {},  // the pictures keep no recovery copy
                    60};

  // Once the window is up (it opens the project before its event loop runs).
  bool taken = false;
  int waits = 0;
  std::function<void()> whenShown = [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* window = qobject_cast<MainWindow*>(widget);
      if (!window || !window->isVisible()) continue;
      taken = TakePictures(*window, out);
      window->close();
      return;
    }
    if (++waits < 100) QTimer::singleShot(100, whenShown);
  };
  QTimer::singleShot(0, whenShown);
  const int code = RunInteractive(start, shell, nullptr);
  for (const ScriptedShell::Shown& shown : shell.messages)
    std::cerr << "kn-screenshots: the window said " << shown.caption << ": " << shown.text << "\n";
  fs::remove_all(out / "settings", ec);
  return code == 0 && taken && shell.messages.empty() ? 0 : 1;
}
