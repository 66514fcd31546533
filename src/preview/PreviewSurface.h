#pragma once
// The seam between the window and the widget that shows the preview: the
// OpenGL widget on screen, a recording widget in the window's tests. Plain
// C++ so that the window's logic does not depend on which one it gets.

class QWidget;

namespace kn {

class Device;
enum class MouseButton;

// Implemented by the window: what the surface reports.
class PreviewEvents {
public:
  virtual ~PreviewEvents() = default;
  // Positions in logical pixels of the surface. A double click's second
  // press is not reported as a press.
  virtual void PreviewPressed(MouseButton button, int x, int y, bool ctrl) = 0;
  virtual void PreviewReleased(MouseButton button) = 0;
  virtual void PreviewMoved(int x, int y) = 0;
  // The mouse left the surface.
  virtual void PreviewLeft() {}
  virtual void PreviewDeleteKey() = 0;
  // The wheel turned by delta eighths of a degree (120 a notch; positive
  // away from the user) over (x, y).
  virtual void PreviewWheel(int /*x*/, int /*y*/, int /*delta*/) {}
  // The size in logical pixels, at the first show and on every resize.
  virtual void PreviewResized(int width, int height) = 0;
  // Draw one frame now on device (RenderScene); called only by the surface,
  // while its device can draw.
  virtual void PreviewPaint(Device& device) = 0;
};

// Implemented by the widget.
class PreviewSurface {
public:
  virtual ~PreviewSurface() = default;
  virtual QWidget* Widget() = 0;
  // The device parts' objects are made on. Objects may be made at any time;
  // the surface uploads them when it can draw.
  virtual Device& PreviewDevice() = 0;
  // Asks for one frame: PreviewPaint follows later (requests coalesce).
  virtual void RequestRedraw() = 0;
  virtual void SetEvents(PreviewEvents* events) = 0;
  virtual int LogicalWidth() const = 0;
  virtual int LogicalHeight() const = 0;
};

}  // namespace kn
