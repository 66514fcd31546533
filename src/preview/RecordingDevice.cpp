#include "preview/RecordingDevice.h"

#include <charconv>
#include <utility>

namespace kn {

RecordedBuffer::~RecordedBuffer() {
  if (live_)
    --*live_;
}

RecordedTexture::~RecordedTexture() {
  if (live_)
    --*live_;
}

std::string FloatText(float v) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

std::string MatrixText(const Matrix4& m) {
  std::string text;
  for (int r = 0; r < 4; ++r) {
    if (r > 0)
      text += " /";
    for (int c = 0; c < 4; ++c) {
      if (r > 0 || c > 0)
        text += ' ';
      text += FloatText(m.m[r][c]);
    }
  }
  return text;
}

std::string ColourText(Colour c) {
  return FloatText(c.r) + " " + FloatText(c.g) + " " + FloatText(c.b) + " " + FloatText(c.a);
}

namespace {

const char* SlotName(TransformSlot slot) {
  switch (slot) {
    case TransformSlot::World: return "World";
    case TransformSlot::View: return "View";
    case TransformSlot::Projection: return "Projection";
  }
  return "?";
}

// How a bound object is logged: its name, "none", or "foreign" for one this
// kind of device did not make.
template <class Recorded, class Object>
std::string BoundName(const Object* object) {
  if (!object)
    return "none";
  const auto* recorded = dynamic_cast<const Recorded*>(object);
  return recorded ? recorded->name : "foreign";
}

}  // namespace

const RecordedBuffer* RecordingDevice::Buffer(const DeviceBuffer* buffer) {
  return dynamic_cast<const RecordedBuffer*>(buffer);
}

const RecordedTexture* RecordingDevice::Texture(const DeviceTexture* texture) {
  return dynamic_cast<const RecordedTexture*>(texture);
}

std::string RecordingDevice::Log() const {
  std::string log;
  for (const RecordedCall& call : calls_)
    log += call.text + "\n";
  return log;
}

RecordedCall& RecordingDevice::Add(RecordedCall::Kind kind, std::string text) {
  RecordedCall& call = calls_.emplace_back();
  call.kind = kind;
  call.text = std::move(text);
  return call;
}

std::string RecordingDevice::NextName(const char* kind) { return std::string(kind).append(std::to_string(++made_)); }

std::unique_ptr<DeviceBuffer> RecordingDevice::CreateVertexBuffer(std::span<const PreviewVertex> vertices) {
  const std::string count = std::to_string(vertices.size());
  if (refuseBuffers) {
    Add(RecordedCall::Kind::CreateVertexBuffer, "CreateVertexBuffer refused " + count);
    return nullptr;
  }
  auto buffer = std::make_unique<RecordedBuffer>();
  buffer->name = NextName("vb");
  buffer->vertices.assign(vertices.begin(), vertices.end());
  buffer->live_ = live_;
  ++*live_;
  std::string text = "CreateVertexBuffer " + buffer->name + " " + count;
  if (logContents) {
    text += ":";
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      const PreviewVertex& v = vertices[i];
      text += (i == 0 ? " " : ", ") + FloatText(v.x) + " " + FloatText(v.y) + " " + FloatText(v.z) + " " +
              FloatText(v.u) + " " + FloatText(v.v);
    }
  }
  Add(RecordedCall::Kind::CreateVertexBuffer, std::move(text)).object = buffer->name;
  return buffer;
}

std::unique_ptr<DeviceBuffer> RecordingDevice::CreateIndexBuffer(std::span<const std::uint16_t> indices) {
  const std::string count = std::to_string(indices.size());
  if (refuseBuffers) {
    Add(RecordedCall::Kind::CreateIndexBuffer, "CreateIndexBuffer refused " + count);
    return nullptr;
  }
  auto buffer = std::make_unique<RecordedBuffer>();
  buffer->name = NextName("ib");
  buffer->indices.assign(indices.begin(), indices.end());
  buffer->live_ = live_;
  ++*live_;
  std::string text = "CreateIndexBuffer " + buffer->name + " " + count;
  if (logContents) {
    text += ":";
    for (std::uint16_t index : indices) text += " " + std::to_string(index);
  }
  Add(RecordedCall::Kind::CreateIndexBuffer, std::move(text)).object = buffer->name;
  return buffer;
}

std::unique_ptr<DeviceTexture> RecordingDevice::CreateTexture(int width, int height, TextureFormat format,
                                                              std::span<const std::byte> pixels) {
  const std::string args = std::to_string(width) + " " + std::to_string(height) + " " +
                           (format == TextureFormat::X8R8G8B8 ? "X8R8G8B8" : "A8R8G8B8");
  const bool fits = width > 0 && height > 0 &&
                    pixels.size() >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (refuseTextures || !fits) {
    RecordedCall& call = Add(RecordedCall::Kind::CreateTexture, "CreateTexture refused " + args);
    call.numbers = {width, height};
    return nullptr;
  }
  auto texture = std::make_unique<RecordedTexture>();
  texture->name = NextName("tex");
  texture->width = width;
  texture->height = height;
  texture->format = format;
  texture->pixels.assign(pixels.begin(), pixels.begin() + width * height * 4);
  texture->live_ = live_;
  ++*live_;
  RecordedCall& call = Add(RecordedCall::Kind::CreateTexture, "CreateTexture " + texture->name + " " + args);
  call.object = texture->name;
  call.numbers = {width, height};
  return texture;
}

void RecordingDevice::Clear(Colour colour, float depth) {
  RecordedCall& call = Add(RecordedCall::Kind::Clear, "Clear " + ColourText(colour) + " depth " + FloatText(depth));
  call.colour = colour;
  call.depth = depth;
}

void RecordingDevice::BeginScene() { Add(RecordedCall::Kind::BeginScene, "BeginScene"); }
void RecordingDevice::EndScene() { Add(RecordedCall::Kind::EndScene, "EndScene"); }
void RecordingDevice::Present() { Add(RecordedCall::Kind::Present, "Present"); }

void RecordingDevice::SetTransform(TransformSlot slot, const Matrix4& matrix) {
  RecordedCall& call =
      Add(RecordedCall::Kind::SetTransform, std::string("SetTransform ") + SlotName(slot) + " " + MatrixText(matrix));
  call.slot = slot;
  call.matrix = matrix;
}

void RecordingDevice::SetMaterial(Colour colour) {
  Add(RecordedCall::Kind::SetMaterial, "SetMaterial " + ColourText(colour)).colour = colour;
}

void RecordingDevice::SetTexture(const DeviceTexture* texture) {
  const std::string name = BoundName<RecordedTexture>(texture);
  Add(RecordedCall::Kind::SetTexture, "SetTexture " + name).object = name == "none" ? "" : name;
}

void RecordingDevice::SetFillMode(FillMode mode) {
  Add(RecordedCall::Kind::SetFillMode,
      std::string("SetFillMode ") + (mode == FillMode::Solid ? "Solid" : "Wireframe"))
      .fill = mode;
}

void RecordingDevice::SetStreamSource(const DeviceBuffer* vertices) {
  const std::string name = BoundName<RecordedBuffer>(vertices);
  Add(RecordedCall::Kind::SetStreamSource, "SetStreamSource " + name).object = name == "none" ? "" : name;
}

void RecordingDevice::SetIndices(const DeviceBuffer* indices) {
  const std::string name = BoundName<RecordedBuffer>(indices);
  Add(RecordedCall::Kind::SetIndices, "SetIndices " + name).object = name == "none" ? "" : name;
}

void RecordingDevice::DrawLineStrip(int startVertex, int lineCount) {
  Add(RecordedCall::Kind::DrawLineStrip,
      "DrawLineStrip " + std::to_string(startVertex) + " " + std::to_string(lineCount))
      .numbers = {startVertex, lineCount};
}

void RecordingDevice::DrawIndexedTriangles(int minIndex, int vertexCount, int startIndex, int triangleCount) {
  Add(RecordedCall::Kind::DrawIndexedTriangles, "DrawIndexedTriangles " + std::to_string(minIndex) + " " +
                                                     std::to_string(vertexCount) + " " + std::to_string(startIndex) +
                                                     " " + std::to_string(triangleCount))
      .numbers = {minIndex, vertexCount, startIndex, triangleCount};
}

}  // namespace kn
