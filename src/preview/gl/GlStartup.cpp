/*
 * Decides, before a preview widget exists, whether the process can open a window and draw in it.
 * The environment is checked first; a message handler then covers the connection to the display;
 * last, a throwaway context is created and tested. Failures come back as exit codes, except inside
 * the handler, which ends the process itself. The handler is a plain function, so the guard passes
 * it the previous handler through a global.
 */
#include "preview/gl/GlStartup.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "platform/Shell.h"
#include "preview/gl/GlPreviewWidget.h"

namespace kn {
namespace {

// A variable set to the empty string counts as unset.
bool EnvSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// The one message handler a guard installs; nothing else is process-wide.
QtMessageHandler guardedPrevious = nullptr;

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "kestrel-nwn: cannot open the window: Qt cannot connect to the display%s%s%s\n",
                 display ? " (DISPLAY=" : "", display ? display : "", display ? ")" : "");
    // _Exit runs no destructors or atexit handlers and need not flush streams, so the flush comes
    // first.
    std::fflush(stderr);
    std::_Exit(2);
  }
  if (guardedPrevious) guardedPrevious(type, context, message);
  else qt_message_output(type, context, message);
}

}  // namespace

std::optional<int> CheckDisplay(std::ostream& err) {
  if (EnvSet("QT_QPA_PLATFORM") || EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY")) return std::nullopt;
  err << "kestrel-nwn: cannot open the window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n";
  return 2;
}

DisplayConnectGuard::DisplayConnectGuard() {
  previous_ = qInstallMessageHandler(OnQtMessage);
  guardedPrevious = previous_;
}

DisplayConnectGuard::~DisplayConnectGuard() {
  qInstallMessageHandler(previous_);
  guardedPrevious = nullptr;
}

GlProbe ProbeGlContext() {
  GlProbe probe;
  const QSurfaceFormat format = GlPreviewFormat();
  QOpenGLContext context;
  context.setFormat(format);
  if (!context.create()) {
    probe.reason = "the platform \"" + QGuiApplication::platformName().toStdString() + "\" cannot create one";
    return probe;
  }
  QOffscreenSurface surface;
  // Takes the format the context really got, which may differ from the one asked for, so that the
  // two match.
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid()) {
    probe.reason = "no surface to make it current on";
    return probe;
  }
  if (!context.makeCurrent(&surface)) {
    probe.reason = "the context cannot be made current";
    return probe;
  }
  const QSurfaceFormat got = context.format();
  // Versions compare major first: 3.0 passes, 1.5 does not. OpenGL ES is refused whatever its
  // version.
  if (context.isOpenGLES() || got.version() < qMakePair(2, 1)) {
    probe.reason = "OpenGL 2.1 is needed, the context has " + std::string(context.isOpenGLES() ? "OpenGL ES " : "") +
                   std::to_string(got.majorVersion()) + "." + std::to_string(got.minorVersion());
    context.doneCurrent();
    return probe;
  }
  context.functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &probe.maxTextureSize);
  context.doneCurrent();
  probe.ok = true;
  return probe;
}

int ReportNoGlContext(std::string_view reason, Shell& shell, std::ostream& err) {
  shell.Message("DirectX Initialization", "Error", MessageIcon::Error);
  err << "kestrel-nwn: no OpenGL context: " << reason << "\n";
  return 255;
}

std::optional<int> CheckGlContext(Shell& shell, std::ostream& err, GlProbe* probe) {
  GlProbe result = ProbeGlContext();
  std::optional<int> exitCode;
  if (!result.ok) exitCode = ReportNoGlContext(result.reason, shell, err);
  // Moved only after the report has read the reason; the caller receives the result on failure
  // too.
  if (probe) *probe = std::move(result);
  return exitCode;
}

}  // namespace kn
