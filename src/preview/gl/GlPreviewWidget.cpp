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
#include <cmath>
#include <optional>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <span>
#include <vector>

#include "preview/Input.h"

namespace kn {

struct GlProgram {
  std::unique_ptr<QOpenGLShaderProgram> program;
  int world = -1, view = -1, projection = -1, material = -1;
  int sampler = -1;  // textured only
};

static_assert(sizeof(PreviewVertex) == 20, "the vertex layout is five packed floats");

class GlBuffer;
class GlTexture;

// A stretch of a wire frame's draw: lines from the wire's own indices, or
// triangles left to GL's polygon mode.
struct WireRun {
  bool lines;
  int first, count;  // lines: indices of the wire's buffer; else triangles from the draw's start
};

// The wire frame last drawn from an index buffer, and what it was drawn for:
// the same draw again (the same vertices, range, transforms and viewport)
// draws the same lines, without placing a vertex.
struct WireLines {
  std::uint64_t stream = 0;  // the vertex buffer's serial; 0: none made
  int startIndex = 0, triangleCount = 0;
  Matrix4 toClip;
  int viewportWidth = 0, viewportHeight = 0;
  std::vector<WireRun> runs;
  GLuint name = 0;  // the line indices, when any run draws lines
};

// Shared by the widget and every object it made, so that an object may
// outlive the widget: it then only forgets itself.
struct GlObjects {
  std::unordered_set<GlBuffer*> buffers;
  std::unordered_set<GlTexture*> textures;
  std::vector<GLuint> deadBuffers;
  std::vector<GLuint> deadTextures;
  // What the caller bound; cleared when the object goes.
  const GlBuffer* stream = nullptr;
  const GlBuffer* indices = nullptr;
  const GlTexture* texture = nullptr;
  bool textureDirty = true;
  std::uint64_t lastSerial = 0;  // of the buffers made, each its own
};

class GlBuffer final : public DeviceBuffer {
public:
  GlBuffer(std::shared_ptr<GlObjects> owner, GLenum target, std::vector<std::byte> data, int count,
           int maxIndex)
      : owner_(std::move(owner)),
        serial_(++owner_->lastSerial),
        target_(target),
        data_(std::move(data)),
        count_(count),
        maxIndex_(maxIndex) {
    owner_->buffers.insert(this);
  }
  ~GlBuffer() override {
    owner_->buffers.erase(this);
    if (owner_->stream == this) owner_->stream = nullptr;
    if (owner_->indices == this) owner_->indices = nullptr;
    if (name != 0) owner_->deadBuffers.push_back(name);
    if (wire.name != 0) owner_->deadBuffers.push_back(wire.name);
  }
  GlBuffer(const GlBuffer&) = delete;
  GlBuffer& operator=(const GlBuffer&) = delete;

  bool IsIndexBuffer() const { return target_ == GL_ELEMENT_ARRAY_BUFFER; }
  // Never the same for two buffers of one device, even one made where another was.
  std::uint64_t Serial() const { return serial_; }
  int Count() const { return count_; }  // vertices or indices
  int MaxIndex() const { return maxIndex_; }
  const std::uint16_t* Indices() const { return reinterpret_cast<const std::uint16_t*>(data_.data()); }
  std::span<const PreviewVertex> Vertices() const {
    if (IsIndexBuffer()) return {};
    return {reinterpret_cast<const PreviewVertex*>(data_.data()), static_cast<std::size_t>(count_)};
  }

  // Binds the buffer, uploading it first when it has no name yet.
  void Bind(QOpenGLFunctions_2_1& gl) {
    if (name == 0) {
      gl.glGenBuffers(1, &name);
      gl.glBindBuffer(target_, name);
      gl.glBufferData(target_, static_cast<GLsizeiptr>(data_.size()), data_.data(), GL_STATIC_DRAW);
      return;
    }
    gl.glBindBuffer(target_, name);
  }

  GLuint name = 0;  // 0 until uploaded, and again once its context is gone
  WireLines wire;   // index buffers drawn as a wire frame

private:
  std::shared_ptr<GlObjects> owner_;
  std::uint64_t serial_;
  GLenum target_;
  std::vector<std::byte> data_;  // kept for a context made again and for the index checks
  int count_;
  int maxIndex_;  // index buffers: the largest index, -1 when empty
};

class GlTexture final : public DeviceTexture {
public:
  GlTexture(std::shared_ptr<GlObjects> owner, int width, int height, TextureFormat format,
            std::vector<std::byte> pixels)
      : owner_(std::move(owner)), width_(width), height_(height), format_(format), pixels_(std::move(pixels)) {
    owner_->textures.insert(this);
  }
  ~GlTexture() override {
    owner_->textures.erase(this);
    if (owner_->texture == this) {
      owner_->texture = nullptr;
      owner_->textureDirty = true;
    }
    if (name != 0) owner_->deadTextures.push_back(name);
  }
  GlTexture(const GlTexture&) = delete;
  GlTexture& operator=(const GlTexture&) = delete;

  // Binds the texture to unit 0, uploading it first when it has no name
  // yet. False when it cannot be shown (beyond the context's size limit):
  // the part is then drawn untextured.
  bool Bind(QOpenGLFunctions_2_1& gl, int maxSize) {
    if (name == 0) {
      if (width_ > maxSize || height_ > maxSize) return false;
      gl.glGenTextures(1, &name);
      gl.glBindTexture(GL_TEXTURE_2D, name);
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
      const GLint internal = format_ == TextureFormat::X8R8G8B8 ? GL_RGB8 : GL_RGBA8;
      gl.glTexImage2D(GL_TEXTURE_2D, 0, internal, width_, height_, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels_.data());
      return true;
    }
    gl.glBindTexture(GL_TEXTURE_2D, name);
    return true;
  }

  GLuint name = 0;

private:
  std::shared_ptr<GlObjects> owner_;
  int width_, height_;
  TextureFormat format_;
  std::vector<std::byte> pixels_;
};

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
      probedMaxTextureSize_(maxTextureSize) {
  for (Matrix4& m : transforms_) {
    for (std::size_t i = 0; i < 4; ++i) m.m[i][i] = 1;
  }
  setFormat(GlPreviewFormat());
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
  return std::make_unique<GlBuffer>(objects_, GL_ARRAY_BUFFER, std::move(bytes), static_cast<int>(vertices.size()), -1);
}

std::unique_ptr<DeviceBuffer> GlPreviewWidget::CreateIndexBuffer(std::span<const std::uint16_t> indices) {
  if (indices.empty() || indices.size() > 0x7fffffffu / sizeof(std::uint16_t)) return nullptr;
  std::vector<std::byte> bytes(indices.size_bytes());
  std::memcpy(bytes.data(), indices.data(), bytes.size());
  const int maxIndex = *std::max_element(indices.begin(), indices.end());
  return std::make_unique<GlBuffer>(objects_, GL_ELEMENT_ARRAY_BUFFER, std::move(bytes),
                                    static_cast<int>(indices.size()), maxIndex);
}

std::unique_ptr<DeviceTexture> GlPreviewWidget::CreateTexture(int width, int height, TextureFormat format,
                                                              std::span<const std::byte> pixels) {
  if (width <= 0 || height <= 0) return nullptr;
  const int limit = maxTextureSize_ > 0 ? maxTextureSize_ : probedMaxTextureSize_;
  if (limit > 0 && (width > limit || height > limit)) return nullptr;
  const auto bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u;
  if (bytes > pixels.size() || bytes > 0x7fffffffu) return nullptr;
  std::vector<std::byte> copy(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(bytes));
  return std::make_unique<GlTexture>(objects_, width, height, format, std::move(copy));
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
  objects_->textureDirty = true;
}

void GlPreviewWidget::SetFillMode(FillMode mode) {
  fillMode_ = mode;
  stateDirty_ = true;
}

void GlPreviewWidget::SetStreamSource(const DeviceBuffer* vertices) {
  auto* buffer = dynamic_cast<const GlBuffer*>(vertices);
  objects_->stream = buffer && !buffer->IsIndexBuffer() ? buffer : nullptr;
}

void GlPreviewWidget::SetIndices(const DeviceBuffer* indices) {
  auto* buffer = dynamic_cast<const GlBuffer*>(indices);
  objects_->indices = buffer && buffer->IsIndexBuffer() ? buffer : nullptr;
}

bool GlPreviewWidget::Drawable() const { return painting_ && ready_ && objects_->stream; }

void GlPreviewWidget::Clear(Colour colour, float depth) {
  if (!painting_ || !ready_) return;
  // The back buffer has no alpha: whatever the colour's alpha, the widget stays opaque.
  gl_->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl_->glClearColor(colour.r, colour.g, colour.b, 1.0f);
  gl_->glClearDepth(depth);
  gl_->glDepthMask(GL_TRUE);
  gl_->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gl_->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
}

void GlPreviewWidget::ApplyState() {
  // The buffers are const to the caller; their names are the device's own business.
  auto* stream = const_cast<GlBuffer*>(objects_->stream);
  stream->Bind(*gl_);
  gl_->glVertexAttribPointer(kPositionAttribute, 3, GL_FLOAT, GL_FALSE, sizeof(PreviewVertex), nullptr);
  gl_->glVertexAttribPointer(kTexCoordAttribute, 2, GL_FLOAT, GL_FALSE, sizeof(PreviewVertex),
                             reinterpret_cast<const void*>(3 * sizeof(float)));
  if (objects_->textureDirty) {
    auto* texture = const_cast<GlTexture*>(objects_->texture);
    const bool textured = texture && texture->Bind(*gl_, maxTextureSize_);
    if (!textured) gl_->glBindTexture(GL_TEXTURE_2D, 0);
    GlProgram* program = textured ? textured_.get() : untextured_.get();
    if (program != current_) {
      // Another program: its uniforms are set again.
      program->program->bind();
      current_ = program;
      stateDirty_ = true;
    }
    objects_->textureDirty = false;
  }
  if (stateDirty_) {
    gl_->glUniformMatrix4fv(current_->world, 1, GL_FALSE, &transforms_[0].m[0][0]);
    gl_->glUniformMatrix4fv(current_->view, 1, GL_FALSE, &transforms_[1].m[0][0]);
    gl_->glUniformMatrix4fv(current_->projection, 1, GL_FALSE, &transforms_[2].m[0][0]);
    gl_->glUniform4f(current_->material, material_.r, material_.g, material_.b, material_.a);
    gl_->glPolygonMode(GL_FRONT_AND_BACK, fillMode_ == FillMode::Wireframe ? GL_LINE : GL_FILL);
    stateDirty_ = false;
  }
}

void GlPreviewWidget::DrawLineStrip(int startVertex, int lineCount) {
  if (!Drawable() || startVertex < 0 || lineCount <= 0) return;
  if (static_cast<std::int64_t>(startVertex) + lineCount + 1 > objects_->stream->Count()) return;
  ApplyState();
  gl_->glDrawArrays(GL_LINE_STRIP, startVertex, lineCount + 1);
}

void GlPreviewWidget::DrawIndexedTriangles(int /*minIndex*/, int /*vertexCount*/, int startIndex,
                                           int triangleCount) {
  if (!Drawable() || !objects_->indices || startIndex < 0 || triangleCount <= 0) return;
  const GlBuffer& indices = *objects_->indices;
  const std::int64_t end = static_cast<std::int64_t>(startIndex) + 3 * static_cast<std::int64_t>(triangleCount);
  if (end > indices.Count()) return;
  // GL reads past a buffer for an index beyond it: such a draw is left out.
  const int vertices = objects_->stream->Count();
  if (indices.MaxIndex() >= vertices) {
    const std::uint16_t* first = indices.Indices() + startIndex;
    if (*std::max_element(first, indices.Indices() + end) >= vertices) return;
  }
  ApplyState();
  if (fillMode_ == FillMode::Wireframe && !wireByPolygonMode_) {
    DrawWire(indices, startIndex, triangleCount);
    return;
  }
  const_cast<GlBuffer&>(indices).Bind(*gl_);
  gl_->glDrawElements(GL_TRIANGLES, 3 * triangleCount, GL_UNSIGNED_SHORT,
                      reinterpret_cast<const void*>(static_cast<std::uintptr_t>(startIndex) * 2u));
}

// GL's polygon mode draws a wire frame's triangles through llvmpipe's slow
// path for unfilled polygons. The same lines are drawn here as lines: each
// kept triangle's edges from its last vertex round to it again (v2 v0, v0
// v1, v1 v2), in the triangles' order, as that path emits them, so that
// shared edges are drawn and blended once per triangle as before. Culling
// is done here the way GL does it; triangles it cannot call for certain
// are drawn by GL's polygon mode in their place in the order. The lines stay
// with the index buffer: a frame drawn again from the same view (a hover's
// redraw) uploads none.
void GlPreviewWidget::DrawWire(const GlBuffer& indices, int startIndex, int triangleCount) {
  const GlBuffer& stream = *objects_->stream;
  const Matrix4 toClip = Multiply(Multiply(transforms_[0], transforms_[1]), transforms_[2]);
  // The buffers are const to the caller; their wire is the device's own business.
  WireLines& wire = const_cast<GlBuffer&>(indices).wire;
  // The matrix compared bit for bit: the lines follow from exactly these numbers.
  const bool same = wire.stream == stream.Serial() && wire.startIndex == startIndex &&
                    wire.triangleCount == triangleCount && wire.viewportWidth == viewportWidth_ &&
                    wire.viewportHeight == viewportHeight_ &&
                    std::memcmp(&wire.toClip.m, &toClip.m, sizeof toClip.m) == 0;
  if (!same) {
    const std::span<const PreviewVertex> vertices = stream.Vertices();
    std::vector<WireVertex> placed(vertices.size());
    std::ranges::transform(vertices, placed.begin(), [&](const PreviewVertex& v) {
      return Place(v, toClip, viewportWidth_ / 2.0, viewportHeight_ / 2.0);
    });

    std::vector<WireRun>& runs = wire.runs;
    runs.clear();
    std::vector<std::uint16_t> lines;
    lines.reserve(6 * static_cast<std::size_t>(triangleCount));
    const std::uint16_t* triangle = indices.Indices() + startIndex;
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
  }
  for (const WireRun& run : wire.runs) {
    if (run.lines) {
      gl_->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, wire.name);
      gl_->glDrawElements(GL_LINES, run.count, GL_UNSIGNED_SHORT,
                          reinterpret_cast<const void*>(static_cast<std::uintptr_t>(run.first) * 2u));
    } else {
      const_cast<GlBuffer&>(indices).Bind(*gl_);
      gl_->glDrawElements(GL_TRIANGLES, 3 * run.count, GL_UNSIGNED_SHORT,
                          reinterpret_cast<const void*>(static_cast<std::uintptr_t>(startIndex + 3 * run.first) * 2u));
    }
  }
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
    for (GlBuffer* buffer : objects_->buffers) {
      if (buffer->name != 0) objects_->deadBuffers.push_back(std::exchange(buffer->name, 0u));
      if (buffer->wire.name != 0) objects_->deadBuffers.push_back(buffer->wire.name);
    }
    for (GlTexture* texture : objects_->textures) {
      if (texture->name != 0) objects_->deadTextures.push_back(std::exchange(texture->name, 0u));
    }
    DeleteQueued();
  }
  objects_->deadBuffers.clear();
  objects_->deadTextures.clear();
  // A context made again draws each wire frame anew.
  for (GlBuffer* buffer : objects_->buffers) buffer->wire = WireLines{};
  textured_.reset();
  untextured_.reset();
  current_ = nullptr;
  gl_ = nullptr;
  ready_ = false;
  maxTextureSize_ = 0;
}

void GlPreviewWidget::resizeGL(int, int) {
  if (events_) events_->PreviewResized(width(), height());
}

void GlPreviewWidget::paintGL() {
  if (!ready_) {
    // The device's first picture, and all there is without one.
    QOpenGLFunctions* f = context()->functions();
    f->glClearColor(0, 0, 0, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  DeleteQueued();
  // Viewport in device pixels; the caller's projection and picking use logical ones.
  const qreal ratio = devicePixelRatioF();
  viewportWidth_ = static_cast<int>(std::lround(width() * ratio));
  viewportHeight_ = static_cast<int>(std::lround(height() * ratio));
  gl_->glViewport(0, 0, viewportWidth_, viewportHeight_);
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
  gl_->glDisable(GL_SCISSOR_TEST);
  gl_->glDisable(GL_STENCIL_TEST);
  textured_->program->bind();
  current_ = textured_.get();
  gl_->glActiveTexture(GL_TEXTURE0);
  gl_->glUniform1i(textured_->sampler, 0);
  gl_->glEnableVertexAttribArray(kPositionAttribute);
  gl_->glEnableVertexAttribArray(kTexCoordAttribute);
  stateDirty_ = true;
  objects_->textureDirty = true;

  if (events_) {
    painting_ = true;
    events_->PreviewPaint(*this);
    painting_ = false;
  } else {
    gl_->glClearColor(0, 0, 0, 1);
    gl_->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  gl_->glDisableVertexAttribArray(kPositionAttribute);
  gl_->glDisableVertexAttribArray(kTexCoordAttribute);
  gl_->glBindBuffer(GL_ARRAY_BUFFER, 0);
  gl_->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  gl_->glBindTexture(GL_TEXTURE_2D, 0);
  gl_->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  gl_->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  current_->program->release();
  current_ = nullptr;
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
