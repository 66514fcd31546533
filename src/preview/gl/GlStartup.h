#pragma once
// What the window's start checks before it makes the preview: that a window
// can be opened at all, and that the preview can have an OpenGL context.
// Qt 6.4 crashes when an OpenGL widget is shown without one, so the start
// asks first and ends with a message instead.

#include <QtCore/qlogging.h>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace kn {

class Shell;

// Before the application object is made. Without a platform chosen through
// QT_QPA_PLATFORM and with neither DISPLAY nor WAYLAND_DISPLAY set, writes
// why on err and returns 2 (the window cannot be opened).
std::optional<int> CheckDisplay(std::ostream& err);

// Held while the application object is made: when Qt cannot connect to the
// display it names, the process writes why on stderr and ends with exit
// code 2 instead of Qt's abort.
class DisplayConnectGuard {
public:
  DisplayConnectGuard();
  ~DisplayConnectGuard();
  DisplayConnectGuard(const DisplayConnectGuard&) = delete;
  DisplayConnectGuard& operator=(const DisplayConnectGuard&) = delete;

private:
  QtMessageHandler previous_;
};

struct GlProbe {
  bool ok = false;
  std::string reason;      // why not, when not ok
  int maxTextureSize = 0;  // of the probed context, when ok
};

// With the application object made: creates an OpenGL context of the
// preview's format and makes it current on an offscreen surface.
GlProbe ProbeGlContext();

// The box "DirectX Initialization" (caption "Error", error icon) through
// shell and "kestrel-nwn: no OpenGL context: REASON" on err; returns 255,
// the exit code the process then ends with.
int ReportNoGlContext(std::string_view reason, Shell& shell, std::ostream& err);

// ProbeGlContext, and ReportNoGlContext when it fails: the exit code when
// the window must not be opened, none when it may. probe, when given,
// receives the probe's result (its texture limit is for the widget).
std::optional<int> CheckGlContext(Shell& shell, std::ostream& err, GlProbe* probe = nullptr);

}  // namespace kn
