#pragma once
// The preview on screen: an OpenGL widget that is also the preview's device.
//
// The device's objects keep their data on the CPU and get their GL names
// lazily, when a frame is drawn: they may be made, and dropped, while the
// widget's context is not current (or before it exists, or after it is
// gone). A dropped object's names are queued and deleted at the next frame
// or when the context goes away; no GL call is made without the context.
// Drawing happens only inside paintGL; outside it the drawing calls are
// ignored, the state calls are kept for the next frame.
//
// A frame's calls are recorded and issued when the caller's paint returns,
// against the frame the widget's framebuffer still holds (it is kept
// between frames): the same frame again draws nothing, a frame that differs
// from it in a few primitives (a face painted, the highlighted cell moved)
// draws again only the pixels they may touch, in up to eight rectangles,
// each with every primitive of the frame that may touch it, in order; anything
// else (a camera move, a resize, a context made again) is drawn whole. Every
// frame shows the pixels of the same frame drawn whole.

#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "preview/Device.h"
#include "preview/PreviewSurface.h"

class QOpenGLFunctions_2_1;
class QOpenGLShaderProgram;

namespace kn {

struct GlObjects;
struct GlProgram;
struct GlFrame;
struct FrameChange;
struct WireLines;
struct GlCommand;
struct GlDrawState;
class GlBufferData;
class GlTextureData;

// What the last frame drew (tests): nothing, a part of the view or all of it.
struct GlFrameReport {
  enum class Drawn { Nothing, Part, Whole };
  Drawn drawn = Drawn::Whole;
  long primitives = 0;  // triangles and lines given to GL
  // Around the pixels drawn, in device pixels from the bottom left.
  int x = 0, y = 0, width = 0, height = 0;
};

// The context the preview asks for: any desktop OpenGL of 2.1 or later, a
// depth buffer of at least 16 bits (24 asked for), no alpha in the colour buffer.
QSurfaceFormat GlPreviewFormat();

// The device's shaders (GLSL 1.20). Tests pass broken ones to make a set-up step fail.
struct GlShaderSources {
  std::string vertex;
  std::string fragment;
};
GlShaderSources DefaultGlShaders();

class GlPreviewWidget final : public QOpenGLWidget, public Device, public PreviewSurface {
public:
  // maxTextureSize: the limit the start-up probe found, so that textures
  // made before the widget's own context exists are refused the same way
  // (0: not known until then).
  explicit GlPreviewWidget(QWidget* parent = nullptr, int maxTextureSize = 0,
                           GlShaderSources shaders = DefaultGlShaders());
  ~GlPreviewWidget() override;

  // Told once, after the widget's context could not be set up for drawing;
  // the reason names the step. The preview then stays black.
  void SetSetupFailed(std::function<void(const std::string& reason)> onFailed);
  const std::string& SetupFailure() const { return setupFailure_; }

  // Wire frames drawn by GL's polygon mode alone, as the reference the
  // faster line drawing is compared with (tests).
  void SetWireByPolygonMode(bool on) {
    wireByPolygonMode_ = on;
    stateDirty_ = true;
  }
  // Off: every frame is drawn whole, as the reference the kept frames are
  // compared with (tests).
  void SetRetainedFrames(bool on) { retained_ = on; }
  const GlFrameReport& LastFrame() const { return report_; }

  // PreviewSurface
  QWidget* Widget() override { return this; }
  Device& PreviewDevice() override { return *this; }
  void RequestRedraw() override { update(); }
  void SetEvents(PreviewEvents* events) override { events_ = events; }
  int LogicalWidth() const override { return width(); }
  int LogicalHeight() const override { return height(); }

  // Device
  std::unique_ptr<DeviceBuffer> CreateVertexBuffer(std::span<const PreviewVertex> vertices) override;
  std::unique_ptr<DeviceBuffer> CreateIndexBuffer(std::span<const std::uint16_t> indices) override;
  std::unique_ptr<DeviceTexture> CreateTexture(int width, int height, TextureFormat format,
                                               std::span<const std::byte> pixels) override;
  void Clear(Colour colour, float depth) override;
  void BeginScene() override {}
  void EndScene() override {}
  // The frame is shown when paintGL returns.
  void Present() override {}
  void SetTransform(TransformSlot slot, const Matrix4& matrix) override;
  void SetMaterial(Colour colour) override;
  void SetTexture(const DeviceTexture* texture) override;
  void SetFillMode(FillMode mode) override;
  void SetStreamSource(const DeviceBuffer* vertices) override;
  void SetIndices(const DeviceBuffer* indices) override;
  void DrawLineStrip(int startVertex, int lineCount) override;
  void DrawIndexedTriangles(int minIndex, int vertexCount, int startIndex, int triangleCount) override;

protected:
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

private:
  bool SetUp();
  bool MakeProgram(GlProgram& program, bool untextured);
  void Fail(const std::string& reason);
  // Deletes every GL name, live or queued; the context must be current.
  void ReleaseGl();
  void DeleteQueued();
  bool Drawable() const;
  std::uint32_t RecordState();
  // Draws the frame over the framebuffer: what the change says.
  void Issue(const GlFrame& frame, const FrameChange& change);
  const WireLines& WireOf(const GlCommand& command, const Matrix4& toClip);
  void Apply(const GlDrawState& state);

  GlShaderSources shaders_;
  std::shared_ptr<GlObjects> objects_;
  PreviewEvents* events_ = nullptr;
  std::function<void(const std::string&)> onSetupFailed_;
  std::string setupFailure_;
  QMetaObject::Connection contextGone_;

  QOpenGLFunctions_2_1* gl_ = nullptr;  // owned by the context
  // The shaders made twice: for textured draws, and without texture
  // coordinates for untextured ones. current_ is the one bound in a frame.
  std::unique_ptr<GlProgram> textured_, untextured_;
  GlProgram* current_ = nullptr;
  const GlTextureData* boundTexture_ = nullptr;  // in a frame
  int probedMaxTextureSize_ = 0;
  int maxTextureSize_ = 0;  // of the widget's context, once it exists
  bool ready_ = false;      // set up and able to draw
  bool painting_ = false;   // inside paintGL

  // What the caller set; recorded with each draw.
  Matrix4 transforms_[3];
  Colour material_{1, 1, 1, 1};
  FillMode fillMode_ = FillMode::Solid;
  bool stateDirty_ = true;

  GlFrame* recording_ = nullptr;  // in paintGL
  // The frame the framebuffer holds, when shownValid_ (nothing else drew
  // into it since, and it is still the same framebuffer of the same size).
  std::unique_ptr<GlFrame> shown_;
  bool shownValid_ = false;
  unsigned shownFramebuffer_ = 0;
  bool retained_ = true;
  std::uint32_t scratch_ = 0;  // the indices of a partial redraw, on GL
  GlFrameReport report_;

  bool wireByPolygonMode_ = false;
  int viewportWidth_ = 0, viewportHeight_ = 0;
};

}  // namespace kn
