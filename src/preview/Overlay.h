#pragma once
// What the preview draws over the scene to show the work: the tile's grid of
// cells, the outlines of the picked and the pending node, a marker for each
// of their doors pointing out of the node, and the doors' numbers as the
// two lists give them. All of it is lines and a few flat rectangles through
// the same device as the scene; the numbers are drawn in the preview's
// pixels, on top of everything.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "dsres/Geometry.h"
#include "preview/Device.h"
#include "preview/Matrix.h"

namespace kn {

struct NodeMesh;
struct FrameState;

// The overlay's colours: thin pale blue grid lines (the highlighted cell's
// outline stays white), the picked node's outline and the pending node's,
// the doors' markers and the two chosen doors.
inline constexpr Colour kGridColour{0.6f, 0.7f, 0.9f, 1};
inline constexpr Colour kPickedOutline{1, 0.85f, 0.2f, 1};
inline constexpr Colour kPendingOutline{0.2f, 1, 1, 1};
inline constexpr Colour kDoorColour{0.95f, 0.95f, 0.95f, 1};
inline constexpr Colour kChosenDoorColour{1, 0.3f, 0.1f, 1};
inline constexpr Colour kLabelBackground{0, 0, 0, 0.6f};

// The tile's cells: columns x rows cells of 12 x 12 node units from the
// box's least corner (node space), as the tile's models are cut.
struct CellGrid {
  Box box;
  int columns = 0;
  int rows = 0;
};

struct FrameOverlay {
  std::optional<CellGrid> grid;  // none: no grid (placeable view)
  const NodeMesh* pendingNode = nullptr;
  int pickedDoor = 0;   // the picked node's chosen door
  int pendingDoor = 0;  // the pending node's
  // The preview's size in logical pixels and the frame's projection: the
  // numbers are drawn in pixels, then the projection is set back.
  int width = 0;
  int height = 0;
  Matrix4 projection = Identity4();
};

// Where a node's door marker runs in node space: from just above the door
// out of the node along the door's facing.
struct DoorMarker {
  Vec3 base;
  Vec3 tip;
  Vec3 direction;  // unit, horizontal
  Vec3 label;      // where the door's number stands, beyond the tip
};
// None for a door that faces straight up or down.
std::optional<DoorMarker> DoorMarkerOf(const NodeMesh& mesh, int door);

// Pixels (y down) to the device's clip space, depth 0: in front of everything.
Matrix4 PixelProjection(int width, int height);

// The strokes of a number in pixels, text centred on (x, y): one polyline
// per stroke.
std::vector<std::vector<PreviewVertex>> NumberStrokes(int number, float x, float y);

// The overlay's device buffers, kept from one frame to the next: a buffer is
// made again only when what it holds has changed (or the device refused it),
// so that the frames of an unchanged overlay draw from the same objects.
class OverlayBuffers {
public:
  enum Slot { kGrid, kPickedNode, kPendingNode, kLabelBoxes, kLabelStrokes, kSlots };
  // Null when the device refuses the buffer.
  const DeviceBuffer* Vertices(Device& device, Slot slot, std::span<const PreviewVertex> vertices);
  const DeviceBuffer* LabelIndices(Device& device, std::span<const std::uint16_t> indices);

private:
  template <class T>
  struct Kept {
    std::vector<T> content;
    std::unique_ptr<DeviceBuffer> buffer;
  };
  // kept's buffer, made again by make when content differs from what it holds.
  template <class T, class Make>
  static const DeviceBuffer* Renew(Kept<T>& kept, std::span<const T> content, Make make);
  std::array<Kept<PreviewVertex>, kSlots> vertices_;
  Kept<std::uint16_t> labelIndices_;
};

// Draws the overlay of the frame (after the scene's parts) from buffers
// kept in `buffers`.
void DrawOverlay(Device& device, const FrameOverlay& overlay, const FrameState& frame, OverlayBuffers& buffers);

}  // namespace kn
