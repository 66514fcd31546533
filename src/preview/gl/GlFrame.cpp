#include "preview/gl/GlFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

namespace kn {

namespace {

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  h ^= v;
  h *= 0xff51afd7ed558ccdull;
  return h ^ (h >> 32);
}

std::uint64_t HashBytes(const void* data, std::size_t size, std::uint64_t h = 0x9e3779b97f4a7c15ull) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    h = Mix(h, word);
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, bytes + i, size - i);
  return Mix(Mix(h, tail), size);
}

// Beyond this many pixels from the view a point is not worth placing: its
// primitives are then taken to cover the whole view.
constexpr double kFarOff = 1e7;

ScreenPoint PlacePoint(const PreviewVertex& v, const Matrix4& toClip, int width, int height);

}  // namespace

GlBufferData::GlBufferData(std::shared_ptr<GlObjects> owner, bool indexBuffer, std::vector<std::byte> data,
                           int count, int maxIndex)
    : owner_(std::move(owner)),
      serial_(++owner_->lastSerial),
      indexBuffer_(indexBuffer),
      data_(std::move(data)),
      count_(count),
      maxIndex_(maxIndex) {
  owner_->buffers.insert(this);
}

GlBufferData::~GlBufferData() {
  owner_->buffers.erase(this);
  if (name != 0) owner_->deadBuffers.push_back(name);
  if (wire.name != 0) owner_->deadBuffers.push_back(wire.name);
}

std::uint64_t GlBufferData::ContentHash() const {
  if (!hashed_) {
    hash_ = HashBytes(data_.data(), data_.size(), indexBuffer_ ? 1 : 2);
    hashed_ = true;
  }
  return hash_;
}

namespace {

ScreenPoint PlacePoint(const PreviewVertex& v, const Matrix4& toClip, int width, int height) {
  const auto& m = toClip.m;
  const auto column = [&](std::size_t c) {
    return static_cast<double>(v.x) * m[0][c] + static_cast<double>(v.y) * m[1][c] +
           static_cast<double>(v.z) * m[2][c] + m[3][c];
  };
  const double x = column(0), y = column(1), w = column(3);
  // Well in front of the camera's plane only: near it the shader's rounding
  // could put the point anywhere.
  if (!(w > 1e-6 * (std::fabs(x) + std::fabs(y)) && w > 1e-20)) return {};
  const double sx = (x / w + 1) * (width / 2.0), sy = (y / w + 1) * (height / 2.0);
  if (!(std::fabs(sx) < kFarOff && std::fabs(sy) < kFarOff)) return {};
  return {static_cast<float>(sx), static_cast<float>(sy), true};
}

}  // namespace

const std::vector<ScreenPoint>& GlBufferData::Placed(const Matrix4& toClip, int width, int height) const {
  if (placement_.made != 0 && placement_.width == width && placement_.height == height &&
      std::memcmp(&placement_.toClip.m, &toClip.m, sizeof toClip.m) == 0)
    return placement_.points;
  const std::span<const PreviewVertex> vertices = Vertices();
  placement_.points.resize(vertices.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) placement_.points[i] = PlacePoint(vertices[i], toClip, width, height);
  placement_.toClip = toClip;
  placement_.width = width;
  placement_.height = height;
  placement_.made = 1;
  return placement_.points;
}

bool SameContent(const GlBufferData& a, const GlBufferData& b) {
  if (&a == &b) return true;
  if (a.IsIndexBuffer() != b.IsIndexBuffer() || a.Count() != b.Count()) return false;
  if (a.ContentHash() != b.ContentHash()) return false;
  return std::memcmp(a.Bytes().data(), b.Bytes().data(), a.Bytes().size()) == 0;
}

GlTextureData::GlTextureData(std::shared_ptr<GlObjects> owner, int width, int height, TextureFormat format,
                             std::vector<std::byte> pixels)
    : owner_(std::move(owner)),
      serial_(++owner_->lastSerial),
      width_(width),
      height_(height),
      format_(format),
      pixels_(std::move(pixels)) {
  owner_->textures.insert(this);
}

GlTextureData::~GlTextureData() {
  owner_->textures.erase(this);
  if (name != 0) owner_->deadTextures.push_back(name);
}

PixelRect United(const PixelRect& a, const PixelRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

Matrix4 GlDrawState::ToClip() const { return Multiply(Multiply(transforms[0], transforms[1]), transforms[2]); }

bool SameState(const GlDrawState& a, const GlDrawState& b) {
  const std::uint64_t ta = a.texture ? a.texture->Serial() : 0, tb = b.texture ? b.texture->Serial() : 0;
  return ta == tb && a.fill == b.fill && a.wireByPolygonMode == b.wireByPolygonMode &&
         std::memcmp(&a.material, &b.material, sizeof a.material) == 0 &&
         std::memcmp(&a.transforms, &b.transforms, sizeof a.transforms) == 0;
}

DamageTest::DamageTest(std::span<const PixelRect> damage) : damage_(damage) {
  // A primitive touches none of the rectangles past the damage's.
  for (std::size_t r = damage_.size(); r < kMaxDamage; ++r) unused_ |= 1u << (4 * r);
}

std::uint32_t DamageTest::Code(const ScreenPoint& p) const {
  if (!p.placed) return unused_;
  // A triangle covers only the pixel centres inside it and a line those
  // within a pixel of it; two pixels more cover GL's snapping of the
  // vertices and any rounding between this placement and the shader's.
  const float margin = 2 + 1e-4f * (std::fabs(p.x) + std::fabs(p.y));
  std::uint32_t code = unused_;
  for (std::size_t r = 0; r < damage_.size(); ++r) {
    const PixelRect& d = damage_[r];
    code |= ((p.x < static_cast<float>(d.x0) - margin ? 1u : 0u) | (p.x > static_cast<float>(d.x1) + margin ? 2u : 0u) |
             (p.y < static_cast<float>(d.y0) - margin ? 4u : 0u) | (p.y > static_cast<float>(d.y1) + margin ? 8u : 0u))
            << (4 * r);
  }
  return code;
}

namespace {

bool SameCommand(const GlFrame& fa, const GlCommand& a, const GlFrame& fb, const GlCommand& b) {
  if (a.kind != b.kind || a.first != b.first || a.count != b.count) return false;
  if (a.kind == GlCommand::Kind::Clear)
    return std::memcmp(&a.colour, &b.colour, sizeof a.colour) == 0 && std::memcmp(&a.depth, &b.depth, sizeof a.depth) == 0;
  if (!SameState(fa.states[a.state], fb.states[b.state]) || !SameContent(*a.stream, *b.stream)) return false;
  if (a.kind == GlCommand::Kind::Triangles && a.indices != b.indices &&
      std::memcmp(a.indices->Indices() + a.first, b.indices->Indices() + b.first,
                  6 * static_cast<std::size_t>(a.count)) != 0)
    return false;
  return true;
}

// One triangle or line of a frame: its state, named by an id that is the
// same for equal states of both frames, and its vertices' values (the same
// values from another buffer draw the same pixels).
struct Primitive {
  std::uint32_t state = 0;
  bool line = false;
  const PreviewVertex* v[3] = {nullptr, nullptr, nullptr};
  std::uint32_t command = 0;
  bool SameAs(const Primitive& o) const {
    if (state != o.state || line != o.line) return false;
    for (int k = 0; k < (line ? 2 : 3); ++k)
      if (std::memcmp(v[k], o.v[k], sizeof(PreviewVertex)) != 0) return false;
    return true;
  }
};

struct PrimitiveKey {
  const Primitive* p;
  bool operator==(const PrimitiveKey& o) const { return p->SameAs(*o.p); }
};
struct PrimitiveHash {
  std::size_t operator()(const PrimitiveKey& k) const {
    std::uint64_t h = Mix(k.p->state, k.p->line ? 1u : 0u);
    for (int i = 0; i < (k.p->line ? 2 : 3); ++i) h = HashBytes(k.p->v[i], sizeof(PreviewVertex), h);
    return static_cast<std::size_t>(h);
  }
};

// Gives equal states, and buffers of equal bytes, one id across both frames.
class Ids {
public:
  std::uint32_t State(const GlDrawState& s) {
    std::uint64_t h = HashBytes(&s.transforms, sizeof s.transforms);
    h = HashBytes(&s.material, sizeof s.material, h);
    h = Mix(Mix(h, static_cast<std::uint64_t>(s.fill) * 2 + (s.wireByPolygonMode ? 1 : 0)),
            s.texture ? s.texture->Serial() : 0);
    auto& bucket = states_[h];
    for (const auto& [known, id] : bucket)
      if (SameState(*known, s)) return id;
    bucket.emplace_back(&s, next_);
    return next_++;
  }
  // Buffers of the same bytes share an id. Their bytes are compared (and
  // hashed, once) only when their sizes are equal: a new tile's buffers
  // rarely are.
  std::uint32_t Stream(const GlBufferData& b) {
    auto& bucket = streams_[b.Count()];
    for (const auto& [known, id] : bucket)
      if (known == &b) return id;
    for (const auto& [known, id] : bucket)
      if (SameContent(*known, b)) return id;
    bucket.emplace_back(&b, next_);
    return next_++;
  }

private:
  std::unordered_map<std::uint64_t, std::vector<std::pair<const GlDrawState*, std::uint32_t>>> states_;
  std::unordered_map<int, std::vector<std::pair<const GlBufferData*, std::uint32_t>>> streams_;
  std::uint32_t next_ = 1;
};

long Primitives(const GlCommand& c) { return c.kind == GlCommand::Kind::Clear ? 1 : c.count; }

// The pixels a primitive may touch, false when that cannot be told.
bool Bounds(const GlFrame& frame, const Matrix4& toClip, const Primitive& p, PixelRect& rect) {
  float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
  for (int k = 0; k < (p.line ? 2 : 3); ++k) {
    const ScreenPoint s = PlacePoint(*p.v[k], toClip, frame.width, frame.height);
    if (!s.placed) return false;
    x0 = std::min(x0, s.x);
    x1 = std::max(x1, s.x);
    y0 = std::min(y0, s.y);
    y1 = std::max(y1, s.y);
  }
  const auto margin = [](float a) { return 2 + 1e-4f * std::fabs(a); };
  const auto clampX = [&](float x) { return static_cast<int>(std::clamp(x, 0.0f, static_cast<float>(frame.width))); };
  const auto clampY = [&](float y) { return static_cast<int>(std::clamp(y, 0.0f, static_cast<float>(frame.height))); };
  rect = {clampX(std::floor(x0 - margin(x0))), clampY(std::floor(y0 - margin(y0))), clampX(std::ceil(x1 + margin(x1))),
          clampY(std::ceil(y1 + margin(y1)))};
  return true;
}

long Area(const PixelRect& r) { return static_cast<long>(r.x1 - r.x0) * (r.y1 - r.y0); }

// Two rectangles are drawn as one when that draws few pixels more than
// both: overlapping faces, not the sides of a cell's outline.
bool Near(const PixelRect& a, const PixelRect& b) {
  constexpr long kSlack = 32 * 32;
  return Area(United(a, b)) <= Area(a) + Area(b) + kSlack;
}

// The damage as at most kMaxDamage rectangles: a new one joins one it is
// near, else stands alone while there is room, else joins the one it grows least.
class Damage {
public:
  void Add(const PixelRect& r) {
    if (r.Empty()) return;
    for (PixelRect& known : rects_)
      if (Near(known, r)) {
        known = United(known, r);
        return;
      }
    if (rects_.size() < kMaxDamage) {
      rects_.push_back(r);
      return;
    }
    PixelRect* best = &rects_.front();
    for (PixelRect& known : rects_)
      if (Area(United(known, r)) - Area(known) < Area(United(*best, r)) - Area(*best)) best = &known;
    *best = United(*best, r);
  }
  // Joins the rectangles that grew near each other.
  std::vector<PixelRect> Rectangles() {
    for (bool joined = true; joined;) {
      joined = false;
      for (std::size_t i = 0; i < rects_.size() && !joined; ++i)
        for (std::size_t j = i + 1; j < rects_.size() && !joined; ++j)
          if (Near(rects_[i], rects_[j])) {
            rects_[i] = United(rects_[i], rects_[j]);
            rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(j));
            joined = true;
          }
    }
    return rects_;
  }

private:
  std::vector<PixelRect> rects_;
};

}  // namespace

FrameChange CompareFrames(const GlFrame& before, const GlFrame& now) {
  const FrameChange whole{FrameChange::Kind::Whole, {}};
  if (before.width != now.width || before.height != now.height) return whole;
  const std::vector<GlCommand>& a = before.commands;
  const std::vector<GlCommand>& b = now.commands;

  // Equal commands at the start and at the end match as a whole.
  std::size_t first = 0;
  while (first < a.size() && first < b.size() && SameCommand(before, a[first], now, b[first])) ++first;
  if (first == a.size() && first == b.size()) return {FrameChange::Kind::None, {}};
  std::size_t last = 0;
  while (last < a.size() - first && last < b.size() - first &&
         SameCommand(before, a[a.size() - 1 - last], now, b[b.size() - 1 - last]))
    ++last;
  const std::size_t endA = a.size() - last, endB = b.size() - last;

  // A clear in between is the whole view; so are commands whose state and
  // vertices the other frame does not draw with at all, when they hold more
  // than a quarter of the frame's primitives (a camera move, another tile).
  Ids ids;
  std::vector<std::uint32_t> statesA, statesB;
  std::vector<std::uint64_t> pairsA, pairsB;
  long total = 0;
  for (const GlCommand& c : b) total += Primitives(c);
  const auto name = [&](const GlFrame& frame, std::size_t from, std::size_t to, std::vector<std::uint32_t>& states,
                        std::vector<std::uint64_t>& pairs) {
    // Commands share their frame's states: each is named once (ids are never 0).
    std::vector<std::uint32_t> stateIds(frame.states.size(), 0);
    for (std::size_t i = from; i < to; ++i) {
      const GlCommand& c = frame.commands[i];
      if (c.kind == GlCommand::Kind::Clear) return false;
      std::uint32_t& id = stateIds[c.state];
      if (id == 0) id = ids.State(frame.states[c.state]);
      states.push_back(id);
      pairs.push_back((static_cast<std::uint64_t>(states.back()) << 32) | ids.Stream(*c.stream));
    }
    return true;
  };
  if (!name(before, first, endA, statesA, pairsA) || !name(now, first, endB, statesB, pairsB)) return whole;
  {
    std::vector<std::uint64_t> sortedA = pairsA, sortedB = pairsB;
    std::ranges::sort(sortedA);
    std::ranges::sort(sortedB);
    long unmatched = 0;
    for (std::size_t i = 0; i < pairsA.size(); ++i)
      if (!std::ranges::binary_search(sortedB, pairsA[i])) unmatched += Primitives(a[first + i]);
    for (std::size_t i = 0; i < pairsB.size(); ++i)
      if (!std::ranges::binary_search(sortedA, pairsB[i])) unmatched += Primitives(b[first + i]);
    if (4 * unmatched > total) return whole;
  }

  // The primitives in between.
  const auto expand = [](const GlFrame& frame, std::size_t from, const std::vector<std::uint32_t>& states) {
    std::vector<Primitive> out;
    for (std::size_t i = 0; i < states.size(); ++i) {
      const GlCommand& c = frame.commands[from + i];
      const PreviewVertex* vertices = c.stream->Vertices().data();
      Primitive p;
      p.state = states[i];
      p.command = static_cast<std::uint32_t>(from + i);
      if (c.kind == GlCommand::Kind::LineStrip) {
        p.line = true;
        for (int k = 0; k < c.count; ++k) {
          p.v[0] = vertices + c.first + k;
          p.v[1] = vertices + c.first + k + 1;
          out.push_back(p);
        }
      } else {
        const std::uint16_t* index = c.indices->Indices() + c.first;
        for (int k = 0; k < c.count; ++k, index += 3) {
          for (int corner = 0; corner < 3; ++corner) p.v[corner] = vertices + index[corner];
          out.push_back(p);
        }
      }
    }
    return out;
  };
  const std::vector<Primitive> pa = expand(before, first, statesA), pb = expand(now, first, statesB);
  std::size_t head = 0;
  while (head < pa.size() && head < pb.size() && pa[head].SameAs(pb[head])) ++head;
  std::size_t tail = 0;
  while (tail < pa.size() - head && tail < pb.size() - head && pa[pa.size() - 1 - tail].SameAs(pb[pb.size() - 1 - tail]))
    ++tail;
  const std::span<const Primitive> ra = std::span(pa).subspan(head, pa.size() - head - tail);
  const std::span<const Primitive> rb = std::span(pb).subspan(head, pb.size() - head - tail);

  // Primitives drawn as often in both frames are shared, the others differ;
  // the shared ones must come in the same order, or blending and equal
  // depths could give other pixels away from the change.
  std::unordered_map<PrimitiveKey, std::pair<int, int>, PrimitiveHash> counts;
  counts.reserve(ra.size() + rb.size());
  for (const Primitive& p : ra) ++counts[{&p}].first;
  for (const Primitive& p : rb) ++counts[{&p}].second;
  const auto shared = [&](const Primitive& p) {
    const auto& [inA, inB] = counts.find({&p})->second;
    return inA == inB;
  };
  Damage damage;
  std::size_t j = 0;
  long differing = 0;
  for (const Primitive& p : ra) {
    if (!shared(p)) {
      ++differing;
      continue;
    }
    while (j < rb.size() && !shared(rb[j])) ++j;
    if (j == rb.size() || !p.SameAs(rb[j])) return whole;
    ++j;
  }
  for (const Primitive& p : rb) differing += shared(p) ? 0 : 1;
  // Many primitives differ (a whole texture group painted): not worth placing them.
  if (differing > 4096 && 4 * differing > total) return whole;
  for (const auto& [range, frame] : {std::pair{ra, &before}, std::pair{rb, &now}}) {
    std::uint32_t placedFor = std::numeric_limits<std::uint32_t>::max();
    Matrix4 toClip;
    for (const Primitive& p : range) {
      if (shared(p)) continue;
      if (p.command != placedFor) {
        toClip = frame->states[frame->commands[p.command].state].ToClip();
        placedFor = p.command;
      }
      PixelRect r;
      if (!Bounds(*frame, toClip, p, r)) return whole;
      damage.Add(r);
    }
  }
  FrameChange change{FrameChange::Kind::Part, damage.Rectangles()};
  if (change.damage.empty()) return {FrameChange::Kind::None, {}};
  // Past half the view a partial redraw saves little over a whole one.
  long area = 0;
  for (const PixelRect& r : change.damage) area += Area(r);
  if (2 * area > static_cast<long>(now.width) * now.height) return whole;
  return change;
}

}  // namespace kn
