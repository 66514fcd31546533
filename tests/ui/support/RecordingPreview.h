#pragma once
// A preview for the window's tests: a plain widget that counts the frames
// asked for and drawn, passes mouse and key input on as the OpenGL widget
// does, and draws on a device that only counts.

#include <QWidget>

#include "preview/Device.h"
#include "preview/PreviewSurface.h"

namespace kn::test {

class CountingDevice : public Device {
public:
  int buffers = 0, textures = 0, clears = 0, presents = 0;
  std::unique_ptr<DeviceBuffer> CreateVertexBuffer(std::span<const PreviewVertex>) override {
    ++buffers;
    return std::make_unique<DeviceBuffer>();
  }
  std::unique_ptr<DeviceBuffer> CreateIndexBuffer(std::span<const std::uint16_t>) override {
    ++buffers;
    return std::make_unique<DeviceBuffer>();
  }
  std::unique_ptr<DeviceTexture> CreateTexture(int, int, TextureFormat, std::span<const std::byte>) override {
    ++textures;
    return std::make_unique<DeviceTexture>();
  }
  void Clear(Colour, float) override { ++clears; }
  void BeginScene() override {}
  void EndScene() override {}
  void Present() override { ++presents; }
  void SetTransform(TransformSlot, const Matrix4&) override {}
  void SetMaterial(Colour) override {}
  void SetTexture(const DeviceTexture*) override {}
  void SetFillMode(FillMode) override {}
  void SetStreamSource(const DeviceBuffer*) override {}
  void SetIndices(const DeviceBuffer*) override {}
  void DrawLineStrip(int, int) override {}
  void DrawIndexedTriangles(int, int, int, int) override {}
};

class RecordingPreview : public QWidget, public PreviewSurface {
public:
  // Counts shared with the test, which keeps them after the window drops
  // the preview.
  struct Record {
    int redrawRequests = 0;
    bool destroyed = false;
  };
  explicit RecordingPreview(Record* record = nullptr) : record_(record) { setFocusPolicy(Qt::ClickFocus); }
  ~RecordingPreview() override {
    if (record_) record_->destroyed = true;
  }

  QWidget* Widget() override { return this; }
  Device& PreviewDevice() override { return device_; }
  void RequestRedraw() override {
    if (record_) ++record_->redrawRequests;
  }
  void SetEvents(PreviewEvents* events) override { events_ = events; }
  int LogicalWidth() const override { return width(); }
  int LogicalHeight() const override { return height(); }

  // Draws the frame now, as the widget's paint would.
  void PaintNow() {
    if (events_) events_->PreviewPaint(device_);
  }
  CountingDevice& Counting() { return device_; }

protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent*) override {
    if (events_) events_->PreviewLeft();
  }
  // The second press of a double click is dropped, as the OpenGL widget
  // drops it (Qt would otherwise pass it on as a press).
  void mouseDoubleClickEvent(QMouseEvent*) override {}
  void keyPressEvent(QKeyEvent* event) override;

private:
  CountingDevice device_;
  PreviewEvents* events_ = nullptr;
  Record* record_ = nullptr;
};

}  // namespace kn::test
