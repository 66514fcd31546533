#pragma once
// A device that draws nothing and writes down every call: one readable line
// per call (for comparing whole logs) and the call as data. The objects it
// makes remember what they were made from.
//
//   CreateVertexBuffer vb1 5
//   SetTransform World 1 0 0 0 / 0 1 0 0 / 0 0 1 0 / 12 -24 0 1
//   SetMaterial 0.85 0.85 0.85 0.85
//   SetTexture tex3            (or "none")
//   DrawIndexedTriangles 0 3 0 1
//
// Numbers are written in their shortest exact form; objects by their kind
// and the number of their creation.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "preview/Device.h"

namespace kn {

class RecordedBuffer : public DeviceBuffer {
public:
  ~RecordedBuffer() override;
  std::string name;  // "vb1", "ib2", ...
  std::vector<PreviewVertex> vertices;  // vertex buffers
  std::vector<std::uint16_t> indices;   // index buffers

private:
  friend class RecordingDevice;
  std::shared_ptr<int> live_;
};

class RecordedTexture : public DeviceTexture {
public:
  ~RecordedTexture() override;
  std::string name;  // "tex3", ...
  int width = 0, height = 0;
  TextureFormat format = TextureFormat::X8R8G8B8;
  std::vector<std::byte> pixels;

private:
  friend class RecordingDevice;
  std::shared_ptr<int> live_;
};

struct RecordedCall {
  enum class Kind {
    CreateVertexBuffer, CreateIndexBuffer, CreateTexture, Clear, BeginScene, EndScene, Present,
    SetTransform, SetMaterial, SetTexture, SetFillMode, SetStreamSource, SetIndices, DrawLineStrip,
    DrawIndexedTriangles,
  };
  Kind kind;
  std::string text;           // the logged line
  std::string object;         // the object made or bound, "" for none
  TransformSlot slot = TransformSlot::World;
  Matrix4 matrix;
  Colour colour;
  float depth = 0;
  FillMode fill = FillMode::Solid;
  std::vector<int> numbers;   // counts and indices, in argument order
};

class RecordingDevice : public Device {
public:
  RecordingDevice() = default;
  RecordingDevice(const RecordingDevice&) = delete;
  RecordingDevice& operator=(const RecordingDevice&) = delete;

  // Refuse to make objects, as a device that has run out of memory does
  // (the refusal is logged, and null returned).
  bool refuseBuffers = false;
  bool refuseTextures = false;
  // Also write what each buffer holds on its line ("CreateVertexBuffer vb2
  // 2: 0 0 0 0 0, 1 2 3 0 1"), for frames that make their own buffers.
  bool logContents = false;

  const std::vector<RecordedCall>& Calls() const { return calls_; }
  // Every line so far, each ending in '\n'.
  std::string Log() const;
  void ClearLog() { calls_.clear(); }
  // Objects made by this device that still exist.
  int LiveObjects() const { return *live_; }

  // What an object made by a RecordingDevice holds; null for none or others.
  static const RecordedBuffer* Buffer(const DeviceBuffer* buffer);
  static const RecordedTexture* Texture(const DeviceTexture* texture);

  std::unique_ptr<DeviceBuffer> CreateVertexBuffer(std::span<const PreviewVertex> vertices) override;
  std::unique_ptr<DeviceBuffer> CreateIndexBuffer(std::span<const std::uint16_t> indices) override;
  std::unique_ptr<DeviceTexture> CreateTexture(int width, int height, TextureFormat format,
                                               std::span<const std::byte> pixels) override;
  void Clear(Colour colour, float depth) override;
  void BeginScene() override;
  void EndScene() override;
  void Present() override;
  void SetTransform(TransformSlot slot, const Matrix4& matrix) override;
  void SetMaterial(Colour colour) override;
  void SetTexture(const DeviceTexture* texture) override;
  void SetFillMode(FillMode mode) override;
  void SetStreamSource(const DeviceBuffer* vertices) override;
  void SetIndices(const DeviceBuffer* indices) override;
  void DrawLineStrip(int startVertex, int lineCount) override;
  void DrawIndexedTriangles(int minIndex, int vertexCount, int startIndex, int triangleCount) override;

private:
  RecordedCall& Add(RecordedCall::Kind kind, std::string text);
  std::string NextName(const char* kind);

  std::vector<RecordedCall> calls_;
  std::shared_ptr<int> live_ = std::make_shared<int>(0);
  int made_ = 0;
};

// The shortest text that reads back as exactly v ("0.85", "-24", "1e+10").
std::string FloatText(float v);
std::string MatrixText(const Matrix4& m);  // rows separated by " / "
std::string ColourText(Colour c);

}  // namespace kn
