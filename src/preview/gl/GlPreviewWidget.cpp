#include "preview/gl/GlPreviewWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLShaderProgram>
#include <QOpenGLVersionFunctionsFactory>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <span>
#include <vector>

#include "preview/Input.h"
#include "preview/gl/GlFrame.h"

namespace kn {

struct GlProgram {
  std::unique_ptr<QOpenGLShaderProgram> program;
  int world = -1, view = -1, projection = -1, material = -1;
  int sampler = -1;  // textured only
};

static_assert(sizeof(PreviewVertex) == 20, "the vertex layout is five packed floats");

// The device's objects as the caller holds them: each names its data, which
// a recorded frame may keep after the object is gone.
class GlBuffer final : public DeviceBuffer {
public:
  GlBuffer(std::shared_ptr<GlObjects> owner, std::shared_ptr<const GlBufferData> data)
      : owner_(std::move(owner)), data_(std::move(data)) {}
  ~GlBuffer() override {
    if (owner_->stream == this) owner_->stream = nullptr;
    if (owner_->indices == this) owner_->indices = nullptr;
  }
  GlBuffer(const GlBuffer&) = delete;
  GlBuffer& operator=(const GlBuffer&) = delete;
  const std::shared_ptr<const GlBufferData>& Data() const { return data_; }

private:
  std::shared_ptr<GlObjects> owner_;
  std::shared_ptr<const GlBufferData> data_;
};

class GlTexture final : public DeviceTexture {
public:
  GlTexture(std::shared_ptr<GlObjects> owner, std::shared_ptr<const GlTextureData> data)
      : owner_(std::move(owner)), data_(std::move(data)) {}
  ~GlTexture() override {
    if (owner_->texture == this) owner_->texture = nullptr;
  }
  GlTexture(const GlTexture&) = delete;
  GlTexture& operator=(const GlTexture&) = delete;
  const std::shared_ptr<const GlTextureData>& Data() const { return data_; }

private:
  std::shared_ptr<GlObjects> owner_;
  std::shared_ptr<const GlTextureData> data_;
};

namespace {

const GlBuffer* BufferOf(const DeviceBuffer* buffer) { return static_cast<const GlBuffer*>(buffer); }

// Binds the buffer, uploading it first when it has no name yet. The data
// is const to the frames; its names are the device's own business.
void Bind(QOpenGLFunctions_2_1& gl, const GlBufferData& data) {
  auto& buffer = const_cast<GlBufferData&>(data);
  const GLenum target = data.IsIndexBuffer() ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
  if (buffer.name == 0) {
    gl.glGenBuffers(1, &buffer.name);
    gl.glBindBuffer(target, buffer.name);
    gl.glBufferData(target, static_cast<GLsizeiptr>(data.Bytes().size()), data.Bytes().data(), GL_STATIC_DRAW);
    return;
  }
  gl.glBindBuffer(target, buffer.name);
}

// Binds the texture to unit 0, uploading it first when it has no name yet.
// False when it cannot be shown (beyond the context's size limit): the part
// is then drawn untextured.
bool Bind(QOpenGLFunctions_2_1& gl, const GlTextureData& data, int maxSize) {
  auto& texture = const_cast<GlTextureData&>(data);
  if (texture.name == 0) {
    if (data.Width() > maxSize || data.Height() > maxSize) return false;
    gl.glGenTextures(1, &texture.name);
    gl.glBindTexture(GL_TEXTURE_2D, texture.name);
    // One level, sampled nearest: with the default mipmapped filter a
    // texture without its further levels samples black.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Pixels are blue, green, red, fourth byte, rows in stored order: GL's
    // first row is at t = 0 as the stored row 0 is at v = 0. An RGB
    // texture reads alpha as 1: the fourth byte of X8 pixels is ignored.
    const GLint internal = data.Format() == TextureFormat::X8R8G8B8 ? GL_RGB8 : GL_RGBA8;
    gl.glTexImage2D(GL_TEXTURE_2D, 0, internal, data.Width(), data.Height(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                    data.Pixels().data());
    return true;
  }
  gl.glBindTexture(GL_TEXTURE_2D, texture.name);
  return true;
}

}  // namespace

namespace {

// Both shaders are made twice: as written for textured draws, and with
// UNTEXTURED defined for the others. llvmpipe sets up every varying of every
// primitive on the drawing thread, so a wire frame or painted face without
// texture coordinates costs less; its fragments are the material's colour
// either way.
constexpr const char* kVertexShader = R"(#version 120
attribute vec3 position;
uniform mat4 world;
uniform mat4 view;
uniform mat4 projection;
#ifndef UNTEXTURED
attribute vec2 texCoord;
varying vec2 uv;
#endif
void main() {
  // The matrices are row-major for row vectors and arrive untransposed, so
  // each is its transpose here: p x W x V x P is P' (V' (W' p)).
  vec4 p = projection * (view * (world * vec4(position, 1.0)));
  // The device's clip depth runs 0 .. w; GL's runs -w .. w.
  p.z = 2.0 * p.z - p.w;
  gl_Position = p;
#ifndef UNTEXTURED
  uv = texCoord;
#endif
}
)";

// White ambient light through the material: the colour is the material's,
// times the texel when textured, whose alpha is then the texel's alone.
constexpr const char* kFragmentShader = R"(#version 120
uniform vec4 material;
#ifdef UNTEXTURED
void main() { gl_FragColor = material; }
#else
uniform sampler2D image;
varying vec2 uv;
void main() {
  vec4 t = texture2D(image, uv);
  gl_FragColor = vec4(material.rgb * t.rgb, t.a);
}
#endif
)";

// Fixed attribute locations, the same in both programs.
constexpr GLuint kPositionAttribute = 0, kTexCoordAttribute = 1;

// The source with UNTEXTURED defined: after its #version line, which must come first.
std::string Untextured(const std::string& source) {
  std::size_t at = 0;
  if (source.starts_with("#version")) {
    const std::size_t end = source.find('\n');
    at = end == std::string::npos ? source.size() : end + 1;
  }
  std::string result = source.substr(0, at);
  if (at > 0 && result.back() != '\n') result += '\n';
  return result + "#define UNTEXTURED 1\n" + source.substr(at);
}

// A wire frame's triangle as GL's polygon mode treats it: kept (its three
// edges drawn as lines), culled (facing away, without area, or wholly
// beyond one side of the view volume), or too close to call (left to GL:
// reaching past the edge of the view volume, where GL clips it, or so
// nearly edge-on that rounding could decide its facing either way).
enum class WireFace { Drawn, Culled, Unsure };

// A vertex as the vertex shader places it (p x W x V x P): on screen, in
// pixels from the viewport's centre, when well inside the view volume; and
// the sides of the volume it lies clearly beyond.
struct WireVertex {
  double x = 0, y = 0;
  bool inside = false;
  unsigned beyond = 0;  // a bit for each of the six planes
};

WireVertex Place(const PreviewVertex& v, const Matrix4& m, double halfWidth, double halfHeight) {
  const auto column = [&](std::size_t c) {
    return v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c] + m.m[3][c];
  };
  const float w = column(3), x = column(0), y = column(1), z = 2 * column(2) - w;  // GL's clip depth
  WireVertex placed;
  const auto past = [w](float a) { return a > w + 1e-4f * (std::fabs(a) + std::fabs(w)); };
  placed.beyond = (past(x) ? 1u : 0u) | (past(-x) ? 2u : 0u) | (past(y) ? 4u : 0u) | (past(-y) ? 8u : 0u) |
                  (past(z) ? 16u : 0u) | (past(-z) ? 32u : 0u);
  const float limit = 0.99f * w;
  placed.inside = w > 1e-6f && std::fabs(x) <= limit && std::fabs(y) <= limit && std::fabs(z) <= limit;
  if (placed.inside) {
    placed.x = static_cast<double>(x) / w * halfWidth;
    placed.y = static_cast<double>(y) / w * halfHeight;
  }
  return placed;
}

// Clockwise triangles on screen are the front; counter-clockwise ones and
// those without area are culled.
WireFace Classify(const WireVertex& a, const WireVertex& b, const WireVertex& c) {
  if ((a.beyond & b.beyond & c.beyond) != 0) return WireFace::Culled;
  if (!a.inside || !b.inside || !c.inside) return WireFace::Unsure;
  const double ex = a.x - c.x, ey = a.y - c.y, fx = b.x - c.x, fy = b.y - c.y;
  const double det = ex * fy - ey * fx;  // > 0: counter-clockwise
  const double margin = 1e-4 * (std::fabs(ex) + std::fabs(ey)) * (std::fabs(fx) + std::fabs(fy));
  if (std::fabs(det) <= margin) return WireFace::Unsure;
  return det < 0 ? WireFace::Drawn : WireFace::Culled;
}

}  // namespace

QSurfaceFormat GlPreviewFormat() {
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setVersion(2, 1);
  format.setDepthBufferSize(24);
  format.setAlphaBufferSize(0);
  return format;
}

GlShaderSources DefaultGlShaders() { return {kVertexShader, kFragmentShader}; }

GlPreviewWidget::GlPreviewWidget(QWidget* parent, int maxTextureSize, GlShaderSources shaders)
    : QOpenGLWidget(parent),
      shaders_(std::move(shaders)),
      objects_(std::make_shared<GlObjects>()),
      probedMaxTextureSize_(maxTextureSize),
      shown_(std::make_unique<GlFrame>()) {
  for (Matrix4& m : transforms_) {
    for (std::size_t i = 0; i < 4; ++i) m.m[i][i] = 1;
  }
  setFormat(GlPreviewFormat());
  // The framebuffer keeps its colour and depth between frames: a frame
  // draws only what differs from the one before.
  setUpdateBehavior(QOpenGLWidget::PartialUpdate);
  // A framebuffer made again (a resize, another screen) holds nothing.
  QObject::connect(this, &QOpenGLWidget::aboutToResize, this, [this] { shownValid_ = false; });
  QObject::connect(this, &QOpenGLWidget::resized, this, [this] { shownValid_ = false; });
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
}

GlPreviewWidget::~GlPreviewWidget() {
  // The context goes with the QOpenGLWidget base; release while this part of
  // the widget still exists, and take no call from its last signal.
  QObject::disconnect(contextGone_);
  if (context()) {
    makeCurrent();
    ReleaseGl();
    doneCurrent();
  }
}

void GlPreviewWidget::SetSetupFailed(std::function<void(const std::string&)> onFailed) {
  onSetupFailed_ = std::move(onFailed);
  // A set-up that failed before anyone listened is told now.
  if (onSetupFailed_ && !setupFailure_.empty())
    QTimer::singleShot(0, this, [this] { onSetupFailed_(setupFailure_); });
}

std::unique_ptr<DeviceBuffer> GlPreviewWidget::CreateVertexBuffer(std::span<const PreviewVertex> vertices) {
  if (vertices.empty() || vertices.size() > 0x7fffffffu / sizeof(PreviewVertex)) return nullptr;
  std::vector<std::byte> bytes(vertices.size_bytes());
  std::memcpy(bytes.data(), vertices.data(), bytes.size());
  return std::make_unique<GlBuffer>(
      objects_, std::make_shared<GlBufferData>(objects_, false, std::move(bytes), static_cast<int>(vertices.size()), -1));
}

std::unique_ptr<DeviceBuffer> GlPreviewWidget::CreateIndexBuffer(std::span<const std::uint16_t> indices) {
  if (indices.empty() || indices.size() > 0x7fffffffu / sizeof(std::uint16_t)) return nullptr;
  std::vector<std::byte> bytes(indices.size_bytes());
  std::memcpy(bytes.data(), indices.data(), bytes.size());
  const int maxIndex = *std::max_element(indices.begin(), indices.end());
  return std::make_unique<GlBuffer>(
      objects_, std::make_shared<GlBufferData>(objects_, true, std::move(bytes), static_cast<int>(indices.size()), maxIndex));
}

std::unique_ptr<DeviceTexture> GlPreviewWidget::CreateTexture(int width, int height, TextureFormat format,
                                                              std::span<const std::byte> pixels) {
  if (width <= 0 || height <= 0) return nullptr;
  const int limit = maxTextureSize_ > 0 ? maxTextureSize_ : probedMaxTextureSize_;
  if (limit > 0 && (width > limit || height > limit)) return nullptr;
  const auto bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u;
  if (bytes > pixels.size() || bytes > 0x7fffffffu) return nullptr;
  std::vector<std::byte> copy(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(bytes));
  return std::make_unique<GlTexture>(objects_,
                                     std::make_shared<GlTextureData>(objects_, width, height, format, std::move(copy)));
}

void GlPreviewWidget::SetTransform(TransformSlot slot, const Matrix4& matrix) {
  transforms_[static_cast<int>(slot)] = matrix;
  stateDirty_ = true;
}

void GlPreviewWidget::SetMaterial(Colour colour) {
  material_ = colour;
  stateDirty_ = true;
}

void GlPreviewWidget::SetTexture(const DeviceTexture* texture) {
  objects_->texture = dynamic_cast<const GlTexture*>(texture);
  stateDirty_ = true;
}

void GlPreviewWidget::SetFillMode(FillMode mode) {
  fillMode_ = mode;
  stateDirty_ = true;
}

void GlPreviewWidget::SetStreamSource(const DeviceBuffer* vertices) {
  auto* buffer = dynamic_cast<const GlBuffer*>(vertices);
  objects_->stream = buffer && !buffer->Data()->IsIndexBuffer() ? buffer : nullptr;
}

void GlPreviewWidget::SetIndices(const DeviceBuffer* indices) {
  auto* buffer = dynamic_cast<const GlBuffer*>(indices);
  objects_->indices = buffer && buffer->Data()->IsIndexBuffer() ? buffer : nullptr;
}

bool GlPreviewWidget::Drawable() const { return painting_ && ready_ && recording_ && objects_->stream; }

std::uint32_t GlPreviewWidget::RecordState() {
  // A texture dropped while bound leaves the caller's draws untextured.
  const auto* texture = static_cast<const GlTexture*>(objects_->texture);
  const GlTextureData* bound = texture ? texture->Data().get() : nullptr;
  std::vector<GlDrawState>& states = recording_->states;
  if (stateDirty_ || states.empty() || states.back().texture.get() != bound) {
    GlDrawState state;
    std::copy(std::begin(transforms_), std::end(transforms_), std::begin(state.transforms));
    state.material = material_;
    state.fill = fillMode_;
    state.wireByPolygonMode = wireByPolygonMode_;
    if (texture) state.texture = texture->Data();
    states.push_back(std::move(state));
    stateDirty_ = false;
  }
  return static_cast<std::uint32_t>(states.size() - 1);
}

void GlPreviewWidget::Clear(Colour colour, float depth) {
  if (!painting_ || !ready_ || !recording_) return;
  GlCommand command;
  command.kind = GlCommand::Kind::Clear;
  command.colour = colour;
  command.depth = depth;
  recording_->commands.push_back(std::move(command));
}

namespace {

GlCommand DrawCommand(GlCommand::Kind kind, std::uint32_t state, std::shared_ptr<const GlBufferData> stream,
                      std::shared_ptr<const GlBufferData> indices, int first, int count) {
  GlCommand command;
  command.kind = kind;
  command.state = state;
  command.stream = std::move(stream);
  command.indices = std::move(indices);
  command.first = first;
  command.count = count;
  return command;
}

}  // namespace

void GlPreviewWidget::DrawLineStrip(int startVertex, int lineCount) {
  if (!Drawable() || startVertex < 0 || lineCount <= 0) return;
  const std::shared_ptr<const GlBufferData>& stream = BufferOf(objects_->stream)->Data();
  if (static_cast<std::int64_t>(startVertex) + lineCount + 1 > stream->Count()) return;
  recording_->commands.push_back(
      DrawCommand(GlCommand::Kind::LineStrip, RecordState(), stream, nullptr, startVertex, lineCount));
}

void GlPreviewWidget::DrawIndexedTriangles(int /*minIndex*/, int /*vertexCount*/, int startIndex,
                                           int triangleCount) {
  if (!Drawable() || !objects_->indices || startIndex < 0 || triangleCount <= 0) return;
  const std::shared_ptr<const GlBufferData>& indices = BufferOf(objects_->indices)->Data();
  const std::shared_ptr<const GlBufferData>& stream = BufferOf(objects_->stream)->Data();
  const std::int64_t end = static_cast<std::int64_t>(startIndex) + 3 * static_cast<std::int64_t>(triangleCount);
  if (end > indices->Count()) return;
  // GL reads past a buffer for an index beyond it: such a draw is left out.
  const int vertices = stream->Count();
  if (indices->MaxIndex() >= vertices) {
    const std::uint16_t* first = indices->Indices() + startIndex;
    if (*std::max_element(first, indices->Indices() + end) >= vertices) return;
  }
  recording_->commands.push_back(
      DrawCommand(GlCommand::Kind::Triangles, RecordState(), stream, indices, startIndex, triangleCount));
}

// GL's polygon mode draws a wire frame's triangles through llvmpipe's slow
// path for unfilled polygons. The same lines are drawn as lines: each kept
// triangle's edges from its last vertex round to it again (v2 v0, v0 v1, v1
// v2), in the triangles' order, as that path emits them, so that shared
// edges are drawn and blended once per triangle as before. Culling is done
// here the way GL does it; triangles it cannot call for certain are drawn by
// GL's polygon mode in their place in the order. The lines stay with the
// index buffer: a frame drawn again from the same view uploads none.
const WireLines& GlPreviewWidget::WireOf(const GlCommand& command, const Matrix4& toClip) {
  const GlBufferData& stream = *command.stream;
  const int startIndex = command.first, triangleCount = command.count;
  // The data is const to the frames; its wire is the device's own business.
  WireLines& wire = const_cast<GlBufferData&>(*command.indices).wire;
  // The matrix compared bit for bit: the lines follow from exactly these numbers.
  const bool same = wire.stream == stream.Serial() && wire.startIndex == startIndex &&
                    wire.triangleCount == triangleCount && wire.viewportWidth == viewportWidth_ &&
                    wire.viewportHeight == viewportHeight_ &&
                    std::memcmp(&wire.toClip.m, &toClip.m, sizeof toClip.m) == 0;
  if (same) return wire;
  const std::span<const PreviewVertex> vertices = stream.Vertices();
  std::vector<WireVertex> placed(vertices.size());
  std::ranges::transform(vertices, placed.begin(), [&](const PreviewVertex& v) {
    return Place(v, toClip, viewportWidth_ / 2.0, viewportHeight_ / 2.0);
  });

  std::vector<WireRun>& runs = wire.runs;
  runs.clear();
  std::vector<std::uint16_t>& lines = wire.lines;
  lines.clear();
  lines.reserve(6 * static_cast<std::size_t>(triangleCount));
  const std::uint16_t* triangle = command.indices->Indices() + startIndex;
  for (int t = 0; t < triangleCount; ++t, triangle += 3) {
    const std::uint16_t v0 = triangle[0], v1 = triangle[1], v2 = triangle[2];
    const WireFace face = Classify(placed[v0], placed[v1], placed[v2]);
    const bool unsureRun = !runs.empty() && !runs.back().lines;
    if (face == WireFace::Drawn) {
      if (runs.empty() || !runs.back().lines) runs.push_back({true, static_cast<int>(lines.size()), 0});
      lines.insert(lines.end(), {v2, v0, v0, v1, v1, v2});
      runs.back().count += 6;
    } else if (face == WireFace::Unsure || unsureRun) {
      // A culled triangle after an unsure one goes with it: GL culls it there.
      if (unsureRun) ++runs.back().count;
      else runs.push_back({false, t, 1});
    }
  }
  if (!lines.empty()) {
    if (wire.name == 0) gl_->glGenBuffers(1, &wire.name);
    gl_->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, wire.name);
    gl_->glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(lines.size() * sizeof(std::uint16_t)),
                      lines.data(), GL_DYNAMIC_DRAW);
  }
  wire.stream = stream.Serial();
  wire.startIndex = startIndex;
  wire.triangleCount = triangleCount;
  wire.toClip = toClip;
  wire.viewportWidth = viewportWidth_;
  wire.viewportHeight = viewportHeight_;
  return wire;
}

void GlPreviewWidget::Apply(const GlDrawState& state) {
  const GlTextureData* texture = state.texture.get();
  if (texture != boundTexture_) {
    const bool bound = texture && Bind(*gl_, *texture, maxTextureSize_);
    if (!bound) gl_->glBindTexture(GL_TEXTURE_2D, 0);
    boundTexture_ = bound ? texture : nullptr;
  }
  const bool textured = texture && boundTexture_ == texture;
  GlProgram* program = textured ? textured_.get() : untextured_.get();
  if (program != current_) {
    program->program->bind();
    current_ = program;
  }
  gl_->glUniformMatrix4fv(current_->world, 1, GL_FALSE, &state.transforms[0].m[0][0]);
  gl_->glUniformMatrix4fv(current_->view, 1, GL_FALSE, &state.transforms[1].m[0][0]);
  gl_->glUniformMatrix4fv(current_->projection, 1, GL_FALSE, &state.transforms[2].m[0][0]);
  gl_->glUniform4f(current_->material, state.material.r, state.material.g, state.material.b, state.material.a);
  gl_->glPolygonMode(GL_FRONT_AND_BACK, state.fill == FillMode::Wireframe ? GL_LINE : GL_FILL);
}

namespace {

// One GL draw of a frame's command: its own indices (or the wire's lines),
// or those of its primitives a partial redraw keeps, from the scratch buffer.
struct GlIssue {
  enum class What : std::uint8_t { Clear, LineStrip, Triangles, Lines };
  What what;
  bool scratch = false;
  std::uint32_t command = 0;
  int first = 0, count = 0;  // indices (line strip: its vertices as recorded)
};

// The codes of a buffer's vertices for a transform, against the damage.
struct VertexCodes {
  const GlBufferData* stream = nullptr;
  Matrix4 toClip;
  std::vector<std::uint32_t> codes;
};

}  // namespace

void GlPreviewWidget::Issue(const GlFrame& frame, const FrameChange& change) {
  report_ = GlFrameReport{};
  if (change.kind == FrameChange::Kind::None) {
    report_.drawn = GlFrameReport::Drawn::Nothing;
    return;
  }
  const bool part = change.kind == FrameChange::Kind::Part;
  const std::vector<PixelRect> areas = part ? change.damage : std::vector<PixelRect>{{0, 0, frame.width, frame.height}};
  report_.drawn = part ? GlFrameReport::Drawn::Part : GlFrameReport::Drawn::Whole;
  PixelRect bounds = areas.front();
  for (const PixelRect& r : areas) bounds = United(bounds, r);
  report_.x = bounds.x0;
  report_.y = bounds.y0;
  report_.width = bounds.x1 - bounds.x0;
  report_.height = bounds.y1 - bounds.y0;

  // What to draw: every command whole; or in a partial redraw, for each
  // rectangle of the damage, the primitives that may touch it, in order (a
  // strip whole).
  const std::size_t passes = areas.size();
  const std::uint32_t all = (1u << passes) - 1;
  const DamageTest test(areas);
  std::vector<Matrix4> toClip(frame.states.size());
  std::vector<bool> toClipMade(frame.states.size(), false);
  const auto clipOf = [&](std::uint32_t state) -> const Matrix4& {
    if (!toClipMade[state]) {
      toClip[state] = frame.states[state].ToClip();
      toClipMade[state] = true;
    }
    return toClip[state];
  };
  std::vector<VertexCodes> vertexCodes;
  const auto codesOf = [&](const GlCommand& c) -> const std::vector<std::uint32_t>& {
    const Matrix4& m = clipOf(c.state);
    for (const VertexCodes& o : vertexCodes)
      if (o.stream == c.stream.get() && std::memcmp(&o.toClip.m, &m.m, sizeof m.m) == 0) return o.codes;
    VertexCodes& made = vertexCodes.emplace_back();
    made.stream = c.stream.get();
    made.toClip = m;
    const std::vector<ScreenPoint>& points = c.stream->Placed(m, frame.width, frame.height);
    made.codes.resize(points.size());
    std::ranges::transform(points, made.codes.begin(), [&](const ScreenPoint& p) { return test.Code(p); });
    return made.codes;
  };
  std::vector<std::vector<GlIssue>> issues(passes);
  std::vector<std::vector<std::uint16_t>> scratch(passes);
  const auto everywhere = [&](const GlIssue& issue) {
    for (std::vector<GlIssue>& pass : issues) pass.push_back(issue);
  };
  // An index buffer holds on GL the wire of the last command that drew it as
  // one: where several commands of the frame do, each draws its lines from
  // the scratch buffer.
  const auto wireDrawn = [&](const GlCommand& c) {
    return c.kind == GlCommand::Kind::Triangles && frame.states[c.state].fill == FillMode::Wireframe &&
           !frame.states[c.state].wireByPolygonMode;
  };
  std::unordered_map<const GlBufferData*, int> wireDraws;
  for (const GlCommand& c : frame.commands)
    if (wireDrawn(c)) ++wireDraws[c.indices.get()];
  std::vector<std::size_t> from(passes);
  const auto keep = [&](std::uint32_t command, GlIssue::What what, const std::uint16_t* indices, int first, int count,
                        int perPrimitive, const std::vector<std::uint32_t>& codes, bool ownBuffer) {
    for (std::size_t r = 0; r < passes; ++r) from[r] = scratch[r].size();
    for (int i = first; i < first + count; i += perPrimitive) {
      std::uint32_t code = ~0u;
      for (int k = 0; k < perPrimitive; ++k) code &= codes[indices[i + k]];
      for (std::uint32_t touched = DamageTest::Touched(code) & all; touched != 0; touched &= touched - 1) {
        std::vector<std::uint16_t>& into = scratch[static_cast<std::size_t>(std::countr_zero(touched))];
        into.insert(into.end(), indices + i, indices + i + perPrimitive);
      }
    }
    for (std::size_t r = 0; r < passes; ++r) {
      const int kept = static_cast<int>(scratch[r].size() - from[r]);
      if (kept == count && ownBuffer) {
        scratch[r].resize(from[r]);
        issues[r].push_back({what, false, command, first, count});
      } else if (kept > 0) {
        issues[r].push_back({what, true, command, static_cast<int>(from[r]), kept});
      }
    }
  };
  for (std::uint32_t i = 0; i < frame.commands.size(); ++i) {
    const GlCommand& c = frame.commands[i];
    switch (c.kind) {
      case GlCommand::Kind::Clear: everywhere({GlIssue::What::Clear, false, i, 0, 0}); break;
      case GlCommand::Kind::LineStrip: {
        std::uint32_t touched = all;
        if (part) {
          const std::vector<std::uint32_t>& codes = codesOf(c);
          touched = 0;
          for (int k = c.first; k < c.first + c.count && touched != all; ++k)
            touched |= DamageTest::Touched(codes[static_cast<std::size_t>(k)] & codes[static_cast<std::size_t>(k) + 1]) & all;
        }
        for (std::size_t r = 0; r < passes; ++r)
          if ((touched >> r) & 1u) issues[r].push_back({GlIssue::What::LineStrip, false, i, c.first, c.count});
        break;
      }
      case GlCommand::Kind::Triangles: {
        if (wireDrawn(c)) {
          const WireLines& wire = WireOf(c, clipOf(c.state));
          const bool ownBuffer = wireDraws[c.indices.get()] == 1;
          for (const WireRun& run : wire.runs) {
            if (!run.lines) {
              // Left to the polygon mode: near the edge of the view volume, kept whole.
              everywhere({GlIssue::What::Triangles, false, i, c.first + 3 * run.first, 3 * run.count});
            } else if (!part && ownBuffer) {
              everywhere({GlIssue::What::Lines, false, i, run.first, run.count});
            } else if (!part) {
              std::vector<std::uint16_t>& into = scratch.front();
              issues.front().push_back({GlIssue::What::Lines, true, i, static_cast<int>(into.size()), run.count});
              into.insert(into.end(), wire.lines.begin() + run.first, wire.lines.begin() + run.first + run.count);
            } else {
              keep(i, GlIssue::What::Lines, wire.lines.data(), run.first, run.count, 2, codesOf(c), ownBuffer);
            }
          }
        } else if (!part) {
          everywhere({GlIssue::What::Triangles, false, i, c.first, 3 * c.count});
        } else {
          keep(i, GlIssue::What::Triangles, c.indices->Indices(), c.first, 3 * c.count, 3, codesOf(c), true);
        }
        break;
      }
    }
  }
  // The kept indices of every rectangle in one buffer.
  std::vector<std::uint16_t> kept;
  for (std::size_t r = 0; r < passes; ++r) {
    for (GlIssue& issue : issues[r])
      if (issue.scratch) issue.first += static_cast<int>(kept.size());
    kept.insert(kept.end(), scratch[r].begin(), scratch[r].end());
  }

  // The frame's fixed state.
  gl_->glViewport(0, 0, frame.width, frame.height);
  gl_->glEnable(GL_DEPTH_TEST);
  gl_->glDepthFunc(GL_LEQUAL);
  gl_->glDepthMask(GL_TRUE);
  gl_->glDepthRange(0.0, 1.0);
  // The device culls counter-clockwise triangles: clockwise ones are the front.
  gl_->glEnable(GL_CULL_FACE);
  gl_->glFrontFace(GL_CW);
  gl_->glCullFace(GL_BACK);
  gl_->glEnable(GL_BLEND);
  gl_->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl_->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  if (part) gl_->glEnable(GL_SCISSOR_TEST);
  else gl_->glDisable(GL_SCISSOR_TEST);
  gl_->glDisable(GL_STENCIL_TEST);
  textured_->program->bind();
  current_ = textured_.get();
  boundTexture_ = nullptr;
  gl_->glActiveTexture(GL_TEXTURE0);
  gl_->glBindTexture(GL_TEXTURE_2D, 0);
  gl_->glUniform1i(textured_->sampler, 0);
  gl_->glEnableVertexAttribArray(kPositionAttribute);
  gl_->glEnableVertexAttribArray(kTexCoordAttribute);
  if (!kept.empty()) {
    if (scratch_ == 0) gl_->glGenBuffers(1, &scratch_);
    gl_->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, scratch_);
    gl_->glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(kept.size() * sizeof(std::uint16_t)),
                      kept.data(), GL_STREAM_DRAW);
  }

  std::uint32_t applied = std::numeric_limits<std::uint32_t>::max();
  const GlBufferData* stream = nullptr;
  const auto offset = [](int first) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first) * 2u); };
  for (std::size_t r = 0; r < passes; ++r) {
    const PixelRect& area = areas[r];
    if (part) gl_->glScissor(area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0);
    for (const GlIssue& issue : issues[r]) {
      const GlCommand& c = frame.commands[issue.command];
      if (issue.what == GlIssue::What::Clear) {
        // The back buffer has no alpha: whatever the colour's alpha, the widget stays opaque.
        gl_->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl_->glClearColor(c.colour.r, c.colour.g, c.colour.b, 1.0f);
        gl_->glClearDepth(c.depth);
        gl_->glDepthMask(GL_TRUE);
        gl_->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl_->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        continue;
      }
      if (c.state != applied && (applied == std::numeric_limits<std::uint32_t>::max() ||
                                 !SameState(frame.states[c.state], frame.states[applied]))) {
        Apply(frame.states[c.state]);
      }
      applied = c.state;
      if (c.stream.get() != stream) {
        stream = c.stream.get();
        Bind(*gl_, *stream);
        gl_->glVertexAttribPointer(kPositionAttribute, 3, GL_FLOAT, GL_FALSE, sizeof(PreviewVertex), nullptr);
        gl_->glVertexAttribPointer(kTexCoordAttribute, 2, GL_FLOAT, GL_FALSE, sizeof(PreviewVertex),
                                   reinterpret_cast<const void*>(3 * sizeof(float)));
      }
      switch (issue.what) {
        case GlIssue::What::Clear: break;
        case GlIssue::What::LineStrip:
          gl_->glDrawArrays(GL_LINE_STRIP, issue.first, issue.count + 1);
          report_.primitives += issue.count;
          break;
        case GlIssue::What::Triangles:
          if (issue.scratch) gl_->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, scratch_);
          else Bind(*gl_, *c.indices);
          gl_->glDrawElements(GL_TRIANGLES, issue.count, GL_UNSIGNED_SHORT, offset(issue.first));
          report_.primitives += issue.count / 3;
          break;
        case GlIssue::What::Lines:
          gl_->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, issue.scratch ? scratch_ : c.indices->wire.name);
          gl_->glDrawElements(GL_LINES, issue.count, GL_UNSIGNED_SHORT, offset(issue.first));
          report_.primitives += issue.count / 2;
          break;
      }
    }
  }

  gl_->glDisableVertexAttribArray(kPositionAttribute);
  gl_->glDisableVertexAttribArray(kTexCoordAttribute);
  gl_->glBindBuffer(GL_ARRAY_BUFFER, 0);
  gl_->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  gl_->glBindTexture(GL_TEXTURE_2D, 0);
  gl_->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  gl_->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl_->glDisable(GL_SCISSOR_TEST);
  current_->program->release();
  current_ = nullptr;
  boundTexture_ = nullptr;
}

void GlPreviewWidget::initializeGL() {
  // A context made again (the widget moved to another window) starts with
  // no names: the objects upload themselves again.
  QObject::disconnect(contextGone_);
  contextGone_ = QObject::connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
    makeCurrent();
    ReleaseGl();
    doneCurrent();
  });
  ready_ = SetUp();
}

bool GlPreviewWidget::SetUp() {
  gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_1>(context());
  if (!gl_ || !gl_->initializeOpenGLFunctions()) {
    gl_ = nullptr;
    Fail("OpenGL 2.1 is not available (the context has " + std::to_string(format().majorVersion()) + "." +
         std::to_string(format().minorVersion()) + (context()->isOpenGLES() ? " ES)" : ")"));
    return false;
  }
  auto textured = std::make_unique<GlProgram>();
  auto untextured = std::make_unique<GlProgram>();
  if (!MakeProgram(*textured, false) || !MakeProgram(*untextured, true))
    return false;
  textured_ = std::move(textured);
  untextured_ = std::move(untextured);
  gl_->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
  return true;
}

bool GlPreviewWidget::MakeProgram(GlProgram& made, bool untextured) {
  made.program = std::make_unique<QOpenGLShaderProgram>();
  QOpenGLShaderProgram& program = *made.program;
  auto log = [&program] { return program.log().trimmed().toStdString(); };
  const auto source = [untextured](const std::string& text) { return untextured ? Untextured(text) : text; };
  if (!program.addShaderFromSourceCode(QOpenGLShader::Vertex, source(shaders_.vertex).c_str())) {
    Fail("the vertex shader does not compile: " + log());
    return false;
  }
  if (!program.addShaderFromSourceCode(QOpenGLShader::Fragment, source(shaders_.fragment).c_str())) {
    Fail("the fragment shader does not compile: " + log());
    return false;
  }
  program.bindAttributeLocation("position", static_cast<int>(kPositionAttribute));
  if (!untextured) program.bindAttributeLocation("texCoord", static_cast<int>(kTexCoordAttribute));
  if (!program.link()) {
    Fail("the shaders do not link: " + log());
    return false;
  }
  made.world = program.uniformLocation("world");
  made.view = program.uniformLocation("view");
  made.projection = program.uniformLocation("projection");
  made.material = program.uniformLocation("material");
  std::vector<int> needed{program.attributeLocation("position"), made.world, made.view, made.projection,
                          made.material};
  if (!untextured) {
    made.sampler = program.uniformLocation("image");
    needed.insert(needed.end(), {program.attributeLocation("texCoord"), made.sampler});
  }
  if (std::ranges::any_of(needed, [](int location) { return location < 0; })) {
    Fail("the shaders lack an input the device sets");
    return false;
  }
  return true;
}

void GlPreviewWidget::Fail(const std::string& reason) {
  textured_.reset();
  untextured_.reset();
  current_ = nullptr;
  setupFailure_ = reason;
  // Told from the event loop, not from inside the widget's own set-up, so
  // that a message box may be shown.
  if (onSetupFailed_) QTimer::singleShot(0, this, [this] { onSetupFailed_(setupFailure_); });
}

void GlPreviewWidget::DeleteQueued() {
  if (!gl_) return;
  if (!objects_->deadBuffers.empty())
    gl_->glDeleteBuffers(static_cast<GLsizei>(objects_->deadBuffers.size()), objects_->deadBuffers.data());
  if (!objects_->deadTextures.empty())
    gl_->glDeleteTextures(static_cast<GLsizei>(objects_->deadTextures.size()), objects_->deadTextures.data());
  objects_->deadBuffers.clear();
  objects_->deadTextures.clear();
}

void GlPreviewWidget::ReleaseGl() {
  // Only names that were made: a failed set-up made none.
  if (gl_) {
    for (GlBufferData* buffer : objects_->buffers) {
      if (buffer->name != 0) objects_->deadBuffers.push_back(std::exchange(buffer->name, 0u));
      if (buffer->wire.name != 0) objects_->deadBuffers.push_back(buffer->wire.name);
    }
    for (GlTextureData* texture : objects_->textures) {
      if (texture->name != 0) objects_->deadTextures.push_back(std::exchange(texture->name, 0u));
    }
    if (scratch_ != 0) objects_->deadBuffers.push_back(scratch_);
    DeleteQueued();
  }
  objects_->deadBuffers.clear();
  objects_->deadTextures.clear();
  scratch_ = 0;
  // A context made again draws each wire frame anew, and every frame whole.
  for (GlBufferData* buffer : objects_->buffers) buffer->wire = WireLines{};
  shownValid_ = false;
  textured_.reset();
  untextured_.reset();
  current_ = nullptr;
  gl_ = nullptr;
  ready_ = false;
  maxTextureSize_ = 0;
}

void GlPreviewWidget::resizeGL(int, int) {
  shownValid_ = false;
  if (events_) events_->PreviewResized(width(), height());
}

void GlPreviewWidget::paintGL() {
  if (!ready_) {
    // The device's first picture, and all there is without one.
    QOpenGLFunctions* f = context()->functions();
    f->glClearColor(0, 0, 0, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    shownValid_ = false;
    return;
  }
  DeleteQueued();
  // Viewport in device pixels; the caller's projection and picking use logical ones.
  const qreal ratio = devicePixelRatioF();
  viewportWidth_ = static_cast<int>(std::lround(width() * ratio));
  viewportHeight_ = static_cast<int>(std::lround(height() * ratio));

  auto frame = std::make_unique<GlFrame>();
  frame->width = viewportWidth_;
  frame->height = viewportHeight_;
  if (events_) {
    recording_ = frame.get();
    stateDirty_ = true;
    painting_ = true;
    events_->PreviewPaint(*this);
    painting_ = false;
    recording_ = nullptr;
  } else {
    GlCommand clear;
    clear.colour = {0, 0, 0, 1};
    frame->commands.push_back(std::move(clear));
  }

  // A frame that does not begin with a clear draws over whatever was there:
  // it is drawn whole, and the next one too.
  const bool cleared = !frame->commands.empty() && frame->commands.front().kind == GlCommand::Kind::Clear;
  const GLuint framebuffer = defaultFramebufferObject();
  FrameChange change;
  change.kind = FrameChange::Kind::Whole;
  if (retained_ && shownValid_ && cleared && framebuffer == shownFramebuffer_) change = CompareFrames(*shown_, *frame);
  Issue(*frame, change);
  shown_ = std::move(frame);
  shownValid_ = cleared;
  shownFramebuffer_ = framebuffer;
}

namespace {

std::optional<MouseButton> ButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return MouseButton::Left;
    case Qt::RightButton: return MouseButton::Right;
    case Qt::MiddleButton: return MouseButton::Middle;
    default: return std::nullopt;
  }
}

}  // namespace

void GlPreviewWidget::mousePressEvent(QMouseEvent* event) {
  // The Delete key is meant for the preview after a click in it.
  setFocus(Qt::MouseFocusReason);
  const auto button = ButtonOf(event->button());
  if (!button || !events_) return;
  const QPoint at = event->position().toPoint();
  events_->PreviewPressed(*button, at.x(), at.y(), event->modifiers().testFlag(Qt::ControlModifier));
}

void GlPreviewWidget::mouseReleaseEvent(QMouseEvent* event) {
  const auto button = ButtonOf(event->button());
  if (button && events_) events_->PreviewReleased(*button);
}

// Qt reports a double click's second press as a double click, which would
// otherwise arrive as another press: a second pick or paint. It is dropped.
void GlPreviewWidget::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void GlPreviewWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!events_) return;
  const QPoint at = event->position().toPoint();
  events_->PreviewMoved(at.x(), at.y());
}

void GlPreviewWidget::leaveEvent(QEvent* event) {
  if (events_) events_->PreviewLeft();
  QOpenGLWidget::leaveEvent(event);
}

void GlPreviewWidget::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (!events_ || delta == 0) {
    event->ignore();
    return;
  }
  const QPoint at = event->position().toPoint();
  events_->PreviewWheel(at.x(), at.y(), delta);
  event->accept();
}

void GlPreviewWidget::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && events_) {
    events_->PreviewDeleteKey();
    return;
  }
  QOpenGLWidget::keyPressEvent(event);
}

}  // namespace kn
