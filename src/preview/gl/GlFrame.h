#pragma once
// The GL device's objects and its frames as recorded, and what two frames
// drawn one after the other differ in.
//
// The widget records a frame's calls instead of issuing them at once and
// compares the frame with the one its framebuffer still holds: the same
// frame draws nothing, a frame that differs in a few primitives redraws only
// the pixels those primitives can touch, anything else is drawn whole. A
// pixel is the result of its clear and of every primitive that covers it, in
// order; so where no primitive differs and the shared ones come in the same
// order, the old frame's pixels are the new frame's.
//
// No GL call is made here: the widget owns the context.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_set>
#include <vector>

#include "preview/Device.h"
#include "preview/Matrix.h"

namespace kn {

class GlBufferData;
class GlTextureData;

// Shared by the widget and every object it made, so that an object may
// outlive the widget: it then only forgets itself.
struct GlObjects {
  // What the caller bound; cleared when the object goes.
  const DeviceBuffer* stream = nullptr;
  const DeviceBuffer* indices = nullptr;
  const DeviceTexture* texture = nullptr;
  std::unordered_set<GlBufferData*> buffers;
  std::unordered_set<GlTextureData*> textures;
  std::vector<std::uint32_t> deadBuffers;
  std::vector<std::uint32_t> deadTextures;
  std::uint64_t lastSerial = 0;  // of the objects made, each its own
};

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
  std::vector<std::uint16_t> lines;  // two vertex indices a line
  std::uint32_t name = 0;            // the lines on GL, when any run draws lines
};

// A vertex where the vertex shader places it, in window pixels (origin at
// the bottom left); placed false when it is at or behind the camera's plane
// (or too near it to say), where no rectangle of its primitives can be told.
struct ScreenPoint {
  float x = 0, y = 0;
  bool placed = false;
};

// The vertices of a buffer on screen for one transform and viewport.
struct Placement {
  std::uint64_t made = 0;  // 0: not made
  Matrix4 toClip;
  int width = 0, height = 0;
  std::vector<ScreenPoint> points;
};

// A buffer's bytes, kept on the CPU for a context made again, for the index
// checks and for comparing frames; its GL name once uploaded. It lives as
// long as the buffer or a recorded frame that draws from it.
class GlBufferData {
public:
  GlBufferData(std::shared_ptr<GlObjects> owner, bool indexBuffer, std::vector<std::byte> data, int count,
               int maxIndex);
  ~GlBufferData();
  GlBufferData(const GlBufferData&) = delete;
  GlBufferData& operator=(const GlBufferData&) = delete;

  bool IsIndexBuffer() const { return indexBuffer_; }
  // Never the same for two objects of one device, even one made where another was.
  std::uint64_t Serial() const { return serial_; }
  int Count() const { return count_; }  // vertices or indices
  int MaxIndex() const { return maxIndex_; }
  std::span<const std::byte> Bytes() const { return data_; }
  const std::uint16_t* Indices() const { return reinterpret_cast<const std::uint16_t*>(data_.data()); }
  std::span<const PreviewVertex> Vertices() const {
    if (indexBuffer_) return {};
    return {reinterpret_cast<const PreviewVertex*>(data_.data()), static_cast<std::size_t>(count_)};
  }
  // Of the bytes, made once when first asked for.
  std::uint64_t ContentHash() const;
  // The vertices on screen for this transform and viewport, made again when
  // they differ from the last ones asked for.
  const std::vector<ScreenPoint>& Placed(const Matrix4& toClip, int width, int height) const;

  std::uint32_t name = 0;  // 0 until uploaded, and again once its context is gone
  WireLines wire;          // index buffers drawn as a wire frame

private:
  std::shared_ptr<GlObjects> owner_;
  std::uint64_t serial_;
  bool indexBuffer_;
  std::vector<std::byte> data_;
  int count_;
  int maxIndex_;  // index buffers: the largest index, -1 when empty
  mutable std::uint64_t hash_ = 0;
  mutable bool hashed_ = false;
  mutable Placement placement_;
};

// Two buffers that hold the same bytes draw the same, whichever of them a
// frame draws from (a caller may make a buffer again with the same bytes).
bool SameContent(const GlBufferData& a, const GlBufferData& b);

class GlTextureData {
public:
  GlTextureData(std::shared_ptr<GlObjects> owner, int width, int height, TextureFormat format,
                std::vector<std::byte> pixels);
  ~GlTextureData();
  GlTextureData(const GlTextureData&) = delete;
  GlTextureData& operator=(const GlTextureData&) = delete;

  std::uint64_t Serial() const { return serial_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  TextureFormat Format() const { return format_; }
  const std::vector<std::byte>& Pixels() const { return pixels_; }

  std::uint32_t name = 0;

private:
  std::shared_ptr<GlObjects> owner_;
  std::uint64_t serial_;
  int width_, height_;
  TextureFormat format_;
  std::vector<std::byte> pixels_;
};

// Everything a draw's pixels depend on besides its vertices.
struct GlDrawState {
  Matrix4 transforms[3];
  Colour material{1, 1, 1, 1};
  FillMode fill = FillMode::Solid;
  bool wireByPolygonMode = false;
  std::shared_ptr<const GlTextureData> texture;  // null: untextured
  Matrix4 ToClip() const;
};
// Bit for bit (a -0 against a 0 is a difference: the frame is then redrawn).
bool SameState(const GlDrawState& a, const GlDrawState& b);

struct GlCommand {
  enum class Kind : std::uint8_t { Clear, LineStrip, Triangles };
  Kind kind = Kind::Clear;
  std::uint32_t state = 0;  // of the frame's states
  std::shared_ptr<const GlBufferData> stream, indices;
  int first = 0, count = 0;  // line strip: start vertex, lines; triangles: start index, triangles
  Colour colour;             // clear
  float depth = 1;           // clear
};

struct GlFrame {
  std::vector<GlDrawState> states;
  std::vector<GlCommand> commands;
  int width = 0, height = 0;  // the viewport, device pixels
};

// Pixels [x0, x1) x [y0, y1) in GL's window coordinates (row 0 at the bottom).
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};
// The smallest rectangle around both.
PixelRect United(const PixelRect& a, const PixelRect& b);

// At most this many rectangles of damage: a highlighted cell moved is the
// outlines' thin sides, old and new, not the cells they enclose.
inline constexpr std::size_t kMaxDamage = 8;

struct FrameChange {
  enum class Kind { None, Part, Whole };
  Kind kind = Kind::Whole;
  std::vector<PixelRect> damage;  // Part: the pixels to draw again, 1 to kMaxDamage rectangles
};

// What `now` must draw over a framebuffer that holds `before`, both of the
// same viewport and each beginning with a clear.
FrameChange CompareFrames(const GlFrame& before, const GlFrame& now);

// Which rectangles of the damage the vertices of a primitive may touch: a
// conservative test, true when unsure. A vertex's code holds four bits a
// rectangle (bit 4 r + side), set for each side of the rectangle it lies
// clearly beyond; 0 for a point that is not placed.
class DamageTest {
public:
  explicit DamageTest(std::span<const PixelRect> damage);
  std::uint32_t Code(const ScreenPoint& p) const;
  // Of the AND of a primitive's vertex codes: a bit for each rectangle it may touch.
  static std::uint32_t Touched(std::uint32_t code) {
    // Bit 4 r set for each rectangle r with no side bit set, then bit 4 r moved to bit r.
    std::uint32_t t = ~(code | code >> 1 | code >> 2 | code >> 3) & 0x11111111u;
    t = (t | t >> 3) & 0x03030303u;
    t = (t | t >> 6) & 0x000f000fu;
    return (t | t >> 12) & 0xffu;
  }

private:
  std::span<const PixelRect> damage_;
  std::uint32_t unused_ = 0;  // every side of the rectangles past the damage's
};

}  // namespace kn
