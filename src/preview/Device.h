#pragma once
// What the preview draws with: a small fixed-function device. The OpenGL
// widget implements it for the screen, RecordingDevice for the tests. Every
// part of the frame is set explicitly by the caller; the device keeps the
// last transform, material, texture, fill mode and bound buffers between
// frames. Fixed settings of every device: the scene is lit only by white
// ambient light through the material colour; colour = material x texel,
// alpha = the texel's alpha (1 for X8 textures), untextured the material's
// colour and alpha;
// alpha blending with source alpha / inverse source alpha; a depth buffer
// tested less-or-equal; counter-clockwise triangles (as seen on screen) are
// culled; row-major matrices with row vectors; clip depth 0 .. 1.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "preview/Matrix.h"

namespace kn {

// x, y, z, u, v: 20 bytes.
struct PreviewVertex {
  float x = 0, y = 0, z = 0, u = 0, v = 0;
  friend bool operator==(const PreviewVertex&, const PreviewVertex&) = default;
};

struct Colour {
  float r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

enum class FillMode { Solid, Wireframe };
enum class TransformSlot { World, View, Projection };
// X8: the fourth byte of a pixel is ignored (opaque); A8: it is alpha.
enum class TextureFormat { X8R8G8B8, A8R8G8B8 };

// Device objects; a part owns its own and releases them with itself. They
// may outlive the device's drawing context: releasing one never needs it.
class DeviceBuffer {
public:
  virtual ~DeviceBuffer() = default;
};
class DeviceTexture {
public:
  virtual ~DeviceTexture() = default;
};

class Device {
public:
  virtual ~Device() = default;

  // Null when the object cannot be made (the part then goes without it).
  virtual std::unique_ptr<DeviceBuffer> CreateVertexBuffer(std::span<const PreviewVertex> vertices) = 0;
  virtual std::unique_ptr<DeviceBuffer> CreateIndexBuffer(std::span<const std::uint16_t> indices) = 0;
  // pixels: width x height x 4 bytes, each pixel blue, green, red, fourth
  // byte; row 0 first (row 0 is v = 0). Null when the size is beyond the
  // device's limits or the bytes are too few.
  virtual std::unique_ptr<DeviceTexture> CreateTexture(int width, int height, TextureFormat format,
                                                       std::span<const std::byte> pixels) = 0;

  virtual void Clear(Colour colour, float depth) = 0;
  virtual void BeginScene() = 0;
  virtual void EndScene() = 0;
  virtual void Present() = 0;
  virtual void SetTransform(TransformSlot slot, const Matrix4& matrix) = 0;
  virtual void SetMaterial(Colour colour) = 0;
  virtual void SetTexture(const DeviceTexture* texture) = 0;  // null: untextured
  virtual void SetFillMode(FillMode mode) = 0;
  virtual void SetStreamSource(const DeviceBuffer* vertices) = 0;
  virtual void SetIndices(const DeviceBuffer* indices) = 0;
  // lineCount lines from startVertex of the stream: lineCount + 1 vertices.
  virtual void DrawLineStrip(int startVertex, int lineCount) = 0;
  // triangleCount triangles from startIndex of the index buffer, whose
  // indices lie in minIndex .. minIndex + vertexCount - 1.
  virtual void DrawIndexedTriangles(int minIndex, int vertexCount, int startIndex, int triangleCount) = 0;
};

}  // namespace kn
