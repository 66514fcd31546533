#include "preview/Overlay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dsres/NodeMesh.h"
#include "preview/Render.h"

namespace kn {

namespace {

// Above the ground by more than the depth buffer can miss at a tile's
// distance (16 bits are enough); the highlighted cell's outline is drawn
// again just above the grid, so that it stays white where they meet.
constexpr float kGridHeight = 0.05f;
constexpr float kHighlightHeight = 0.06f;
// Outlines stand this far out of a node's box, clear of its faces.
constexpr float kOutlineGap = 0.05f;
constexpr float kDoorLift = 0.1f;
constexpr float kMarkerLength = 2.0f;

// Digits as strokes in a box 1 wide and 2 high, y up.
struct Point2 {
  float x, y;
};
using Stroke = std::vector<Point2>;
const std::array<std::vector<Stroke>, 10>& Glyphs() {
  static const std::array<std::vector<Stroke>, 10> glyphs{{
      {{{0, 0}, {1, 0}, {1, 2}, {0, 2}, {0, 0}}},
      {{{0.2f, 1.6f}, {0.5f, 2}, {0.5f, 0}}},
      {{{0, 2}, {1, 2}, {1, 1}, {0, 1}, {0, 0}, {1, 0}}},
      {{{0, 2}, {1, 2}, {1, 0}, {0, 0}}, {{0, 1}, {1, 1}}},
      {{{0, 2}, {0, 1}, {1, 1}}, {{1, 2}, {1, 0}}},
      {{{1, 2}, {0, 2}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}},
      {{{1, 2}, {0, 2}, {0, 0}, {1, 0}, {1, 1}, {0, 1}}},
      {{{0, 2}, {1, 2}, {1, 0}}},
      {{{0, 0}, {1, 0}, {1, 2}, {0, 2}, {0, 0}}, {{0, 1}, {1, 1}}},
      {{{0, 0}, {1, 0}, {1, 2}, {0, 2}, {0, 1}, {1, 1}}},
  }};
  return glyphs;
}

// A digit is 6 x 10 pixels, 3 apart; its box has 3 pixels around the text.
constexpr float kDigitWidth = 6, kDigitHeight = 10, kDigitGap = 3, kLabelPad = 3;

float TextWidth(const std::string& digits) {
  const auto n = static_cast<float>(digits.size());
  return n * kDigitWidth + (n - 1) * kDigitGap;
}

// p x m with w; none behind the eye.
std::optional<std::array<float, 2>> ToPixels(Vec3 p, const Matrix4& m, int width, int height) {
  const float in[4] = {p.x, p.y, p.z, 1};
  float clip[4] = {};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) clip[c] += in[r] * m.m[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
  if (!(clip[3] > 1.0f)) return std::nullopt;
  const float x = (clip[0] / clip[3] + 1) * 0.5f * static_cast<float>(width);
  const float y = (1 - clip[1] / clip[3]) * 0.5f * static_cast<float>(height);
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return std::array<float, 2>{x, y};
}

PreviewVertex At(Vec3 p) { return {p.x, p.y, p.z, 0, 0}; }

Box LocalBox(const NodeMesh& mesh) {
  Box box;
  for (const NodeVertex& v : mesh.vertices) Extend(box, v.position);
  if (mesh.vertices.empty()) {
    Extend(box, mesh.bounds1);
    Extend(box, mesh.bounds2);
  }
  return box;
}

// The twelve edges of a box as one strip of 16 corners (three edges twice).
void AddOutline(std::vector<PreviewVertex>& strip, const Box& box) {
  const Vec3 lo = box.min, hi = box.max;
  const Vec3 b[4] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}};
  const Vec3 t[4] = {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  for (const Vec3& p : {b[0], b[1], b[2], b[3], b[0], t[0], t[1], b[1], t[1], t[2], b[2], t[2], t[3], b[3], t[3], t[0]})
    strip.push_back(At(p));
}

struct Label {
  int number;
  float x, y;  // centre, pixels
  Colour colour;
};

// The outline and the door markers of one node, in its own world transform;
// their numbers are collected for later.
void DrawNode(Device& device, const NodeMesh& mesh, Colour outline, int chosenDoor, const FrameOverlay& overlay,
              const Matrix4& viewProjection, std::vector<Label>& labels, OverlayBuffers& buffers,
              OverlayBuffers::Slot slot) {
  std::vector<PreviewVertex> strip;
  Box box = LocalBox(mesh);
  box.min = {box.min.x - kOutlineGap, box.min.y - kOutlineGap, box.min.z - kOutlineGap};
  box.max = {box.max.x + kOutlineGap, box.max.y + kOutlineGap, box.max.z + kOutlineGap};
  const bool hasBox = !(box.min.x > box.max.x);
  if (hasBox) AddOutline(strip, box);
  struct Marker {
    int door;
    int first;
  };
  std::vector<Marker> markers;
  const Matrix4 world = NodeWorldMatrix(mesh);
  const Matrix4 toScreen = Multiply(world, viewProjection);
  for (std::size_t d = 0; d < mesh.doors.size(); ++d) {
    const std::optional<DoorMarker> marker = DoorMarkerOf(mesh, static_cast<int>(d));
    if (!marker) continue;
    const Vec3 side{-marker->direction.y, marker->direction.x, 0};
    const Vec3 back{marker->tip.x - 0.7f * marker->direction.x, marker->tip.y - 0.7f * marker->direction.y,
                    marker->tip.z};
    markers.push_back({static_cast<int>(d), static_cast<int>(strip.size())});
    for (const Vec3& p : {marker->base, marker->tip, Vec3{back.x + 0.5f * side.x, back.y + 0.5f * side.y, back.z},
                          marker->tip, Vec3{back.x - 0.5f * side.x, back.y - 0.5f * side.y, back.z}})
      strip.push_back(At(p));
    if (overlay.width > 0 && overlay.height > 0)
      if (const auto at = ToPixels(marker->label, toScreen, overlay.width, overlay.height))
        labels.push_back({static_cast<int>(d), (*at)[0], (*at)[1],
                          static_cast<int>(d) == chosenDoor ? kChosenDoorColour : kDoorColour});
  }
  if (strip.empty()) return;
  const DeviceBuffer* buffer = buffers.Vertices(device, slot, strip);
  if (!buffer) return;
  device.SetTransform(TransformSlot::World, world);
  device.SetStreamSource(buffer);
  if (hasBox) {
    device.SetMaterial(outline);
    device.DrawLineStrip(0, 15);
  }
  for (const Marker& marker : markers) {
    device.SetMaterial(marker.door == chosenDoor ? kChosenDoorColour : kDoorColour);
    device.DrawLineStrip(marker.first, 4);
  }
}

void DrawGrid(Device& device, const CellGrid& grid, std::array<int, 2> highlightCell, OverlayBuffers& buffers) {
  if (grid.columns <= 0 || grid.rows <= 0) return;
  // Display space: node x mirrored. Each direction's lines as one strip
  // that runs back and forth along the grid's border.
  const float x0 = grid.box.min.x, y0 = grid.box.min.y;
  const float x1 = x0 + 12.0f * static_cast<float>(grid.columns), y1 = y0 + 12.0f * static_cast<float>(grid.rows);
  std::vector<PreviewVertex> strip;
  for (int i = 0; i <= grid.columns; ++i) {
    const float x = -(x0 + 12.0f * static_cast<float>(i));
    const bool up = i % 2 == 0;
    strip.push_back({x, up ? y0 : y1, kGridHeight, 0, 0});
    strip.push_back({x, up ? y1 : y0, kGridHeight, 0, 0});
  }
  const int across = static_cast<int>(strip.size());
  for (int j = 0; j <= grid.rows; ++j) {
    const float y = y0 + 12.0f * static_cast<float>(j);
    const bool right = j % 2 == 0;
    strip.push_back({right ? -x0 : -x1, y, kGridHeight, 0, 0});
    strip.push_back({right ? -x1 : -x0, y, kGridHeight, 0, 0});
  }
  const int highlight = static_cast<int>(strip.size());
  const float cx = 12.0f * static_cast<float>(highlightCell[0]), cy = -12.0f * static_cast<float>(highlightCell[1]);
  constexpr float kCorners[5][2] = {{-6, -6}, {6, -6}, {6, 6}, {-6, 6}, {-6, -6}};
  for (const auto& corner : kCorners) strip.push_back({cx + corner[0], cy + corner[1], kHighlightHeight, 0, 0});
  const DeviceBuffer* buffer = buffers.Vertices(device, OverlayBuffers::kGrid, strip);
  if (!buffer) return;
  device.SetTransform(TransformSlot::World, Identity4());
  device.SetStreamSource(buffer);
  device.SetMaterial(kGridColour);
  device.DrawLineStrip(0, across - 1);
  device.DrawLineStrip(across, highlight - across - 1);
  device.SetMaterial(kWhiteMaterial);
  device.DrawLineStrip(highlight, 4);
}

void DrawLabels(Device& device, const std::vector<Label>& labels, const FrameOverlay& overlay,
                OverlayBuffers& buffers) {
  if (labels.empty()) return;
  std::vector<PreviewVertex> boxes;
  std::vector<std::uint16_t> indices;
  std::vector<PreviewVertex> strokes;
  struct Run {
    Colour colour;
    int first, lines;
  };
  std::vector<Run> runs;
  for (const Label& label : labels) {
    const std::string digits = std::to_string(label.number);
    const float halfWidth = TextWidth(digits) / 2 + kLabelPad, halfHeight = kDigitHeight / 2 + kLabelPad;
    const auto first = static_cast<std::uint16_t>(boxes.size());
    boxes.push_back({label.x - halfWidth, label.y - halfHeight, 0, 0, 0});
    boxes.push_back({label.x + halfWidth, label.y - halfHeight, 0, 0, 0});
    boxes.push_back({label.x + halfWidth, label.y + halfHeight, 0, 0, 0});
    boxes.push_back({label.x - halfWidth, label.y + halfHeight, 0, 0, 0});
    // Clockwise on the screen (y runs down): the front.
    for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<std::uint16_t>(first + k));
    for (const std::vector<PreviewVertex>& stroke : NumberStrokes(label.number, label.x, label.y)) {
      runs.push_back({label.colour, static_cast<int>(strokes.size()), static_cast<int>(stroke.size()) - 1});
      strokes.insert(strokes.end(), stroke.begin(), stroke.end());
    }
    if (boxes.size() > 60000) break;  // far more doors than any node has
  }
  const DeviceBuffer* boxBuffer = buffers.Vertices(device, OverlayBuffers::kLabelBoxes, boxes);
  const DeviceBuffer* boxIndices = buffers.LabelIndices(device, indices);
  const DeviceBuffer* strokeBuffer = buffers.Vertices(device, OverlayBuffers::kLabelStrokes, strokes);
  device.SetTransform(TransformSlot::Projection, PixelProjection(overlay.width, overlay.height));
  device.SetTransform(TransformSlot::View, Identity4());
  device.SetTransform(TransformSlot::World, Identity4());
  device.SetFillMode(FillMode::Solid);
  if (boxBuffer && boxIndices) {
    device.SetMaterial(kLabelBackground);
    device.SetStreamSource(boxBuffer);
    device.SetIndices(boxIndices);
    device.DrawIndexedTriangles(0, static_cast<int>(boxes.size()), 0, static_cast<int>(indices.size() / 3));
  }
  if (strokeBuffer) {
    device.SetStreamSource(strokeBuffer);
    const Colour* last = nullptr;
    for (const Run& run : runs) {
      if (!last || !(*last == run.colour)) device.SetMaterial(run.colour);
      last = &run.colour;
      device.DrawLineStrip(run.first, run.lines);
    }
  }
  device.SetTransform(TransformSlot::Projection, overlay.projection);
}

}  // namespace

std::optional<DoorMarker> DoorMarkerOf(const NodeMesh& mesh, int door) {
  if (door < 0 || static_cast<std::size_t>(door) >= mesh.doors.size()) return std::nullopt;
  const NodeDoor& d = mesh.doors[static_cast<std::size_t>(door)];
  // A door faces along its frame's first axis.
  const Vec3 facing = RotateVector({1, 0, 0}, d.orientation);
  const float length = std::sqrt(facing.x * facing.x + facing.y * facing.y);
  if (!(length > 1e-3f) || !std::isfinite(length)) return std::nullopt;
  const Vec3 direction{facing.x / length, facing.y / length, 0};
  const Vec3 base{d.position.x, d.position.y, d.position.z + kDoorLift};
  return DoorMarker{base,
                    {base.x + kMarkerLength * direction.x, base.y + kMarkerLength * direction.y, base.z},
                    direction,
                    {base.x + 1.6f * kMarkerLength * direction.x, base.y + 1.6f * kMarkerLength * direction.y, base.z}};
}

Matrix4 PixelProjection(int width, int height) {
  Matrix4 m;
  m.m[0] = {2.0f / static_cast<float>(width), 0, 0, 0};
  m.m[1] = {0, -2.0f / static_cast<float>(height), 0, 0};
  m.m[2] = {0, 0, 1, 0};
  m.m[3] = {-1, 1, 0, 1};
  return m;
}

std::vector<std::vector<PreviewVertex>> NumberStrokes(int number, float x, float y) {
  const std::string digits = std::to_string(number < 0 ? 0 : number);
  std::vector<std::vector<PreviewVertex>> strokes;
  float left = x - TextWidth(digits) / 2;
  const float bottom = y + kDigitHeight / 2;
  for (char c : digits) {
    for (const Stroke& stroke : Glyphs()[static_cast<std::size_t>(c - '0')]) {
      std::vector<PreviewVertex>& out = strokes.emplace_back();
      for (const Point2& p : stroke)
        out.push_back({left + p.x * kDigitWidth, bottom - p.y * kDigitHeight / 2, 0, 0, 0});
    }
    left += kDigitWidth + kDigitGap;
  }
  return strokes;
}

template <class T, class Make>
const DeviceBuffer* OverlayBuffers::Renew(Kept<T>& kept, std::span<const T> content, Make make) {
  if (!kept.buffer || !std::ranges::equal(content, kept.content)) {
    kept.buffer.reset();  // before the new one is made: at most one of a slot is held
    kept.content.assign(content.begin(), content.end());
    kept.buffer = make(content);
  }
  return kept.buffer.get();
}

const DeviceBuffer* OverlayBuffers::Vertices(Device& device, Slot slot, std::span<const PreviewVertex> vertices) {
  return Renew(vertices_[static_cast<std::size_t>(slot)], vertices,
               [&](std::span<const PreviewVertex> v) { return device.CreateVertexBuffer(v); });
}

const DeviceBuffer* OverlayBuffers::LabelIndices(Device& device, std::span<const std::uint16_t> indices) {
  return Renew(labelIndices_, indices, [&](std::span<const std::uint16_t> i) { return device.CreateIndexBuffer(i); });
}

void DrawOverlay(Device& device, const FrameOverlay& overlay, const FrameState& frame, OverlayBuffers& buffers) {
  device.SetTexture(nullptr);
  if (overlay.grid) DrawGrid(device, *overlay.grid, frame.highlightCell, buffers);
  const Matrix4 viewProjection = Multiply(ViewMatrix(frame.camera), overlay.projection);
  std::vector<Label> labels;
  if (frame.pickedNode)
    DrawNode(device, *frame.pickedNode, kPickedOutline, overlay.pickedDoor, overlay, viewProjection, labels, buffers,
             OverlayBuffers::kPickedNode);
  if (overlay.pendingNode && overlay.pendingNode != frame.pickedNode)
    DrawNode(device, *overlay.pendingNode, kPendingOutline, overlay.pendingDoor, overlay, viewProjection, labels,
             buffers, OverlayBuffers::kPendingNode);
  if (overlay.width > 0 && overlay.height > 0) DrawLabels(device, labels, overlay, buffers);
}

}  // namespace kn
