#include "ui/ViewFraming.h"

#include "export/Grid.h"
#include "preview/Framing.h"
#include "ui/UiState.h"

namespace kn {

namespace {

// The grid's cells in display space (x mirrored).
Box GridDisplayBox(const CellGrid& grid) {
  const float x0 = grid.box.min.x, y0 = grid.box.min.y;
  return Box{{-(x0 + 12.0f * static_cast<float>(grid.columns)), y0, 0},
             {-x0, y0 + 12.0f * static_cast<float>(grid.rows), 0}};
}

Box NodeBoxes(const NodeMesh* a, const NodeMesh* b) {
  Box box;
  if (a) box = Union(box, NodeWithDoorsBox(*a));
  if (b) box = Union(box, NodeWithDoorsBox(*b));
  return box;
}

void Frame(Session& session, const Box& box) {
  UiState& ui = session.ui;
  if (ui.previewWidth <= 0 || ui.previewHeight <= 0) {
    ui.framePending = true;
    return;
  }
  ui.framePending = false;
  ui.camera = FrameBox(ui.camera, box, ui.previewWidth, ui.previewHeight);
}

}  // namespace

Box NodeWithDoorsBox(const NodeMesh& mesh) {
  Box box = NodeDisplayBox(mesh);
  if (IsEmpty(box)) return box;
  for (std::size_t d = 0; d < mesh.doors.size(); ++d)
    if (const std::optional<DoorMarker> marker = DoorMarkerOf(mesh, static_cast<int>(d))) {
      const Vec3 p = Add(RotateVector(marker->label, mesh.orientation), mesh.position);
      Extend(box, Vec3{-p.x, p.y, p.z});
    }
  return box;
}

std::optional<CellGrid> TileGrid(const Session& session) {
  if (!session.project.currentTile || session.ui.viewMode == ViewMode::PlaceableView) return std::nullopt;
  CellGrid grid;
  grid.box = PlacedNodesBox(session.scene);
  if (IsEmpty(grid.box)) return std::nullopt;
  const auto [columns, rows] = CellsOfBox(grid.box);
  if (columns <= 0 || rows <= 0) return std::nullopt;
  grid.columns = columns;
  grid.rows = rows;
  return grid;
}

Box FrameAllBox(const Session& session) {
  Box box = SceneDisplayBox(session.scene);
  if (const std::optional<CellGrid> grid = TileGrid(session)) box = Union(box, GridDisplayBox(*grid));
  // The doors' numbers of the picked and the pending node too.
  if (!IsEmpty(box)) box = Union(box, NodeBoxes(session.ui.pickedNode, session.ui.pendingNode));
  if (IsEmpty(box)) box = CellMarkerBox(session.ui.highlightCell[0], session.ui.highlightCell[1]);
  return box;
}

Box FrameSelectedBox(const Session& session) {
  const UiState& ui = session.ui;
  if (ui.pickedNode) return NodeWithDoorsBox(*ui.pickedNode);
  if (ui.pendingNode) return NodeWithDoorsBox(*ui.pendingNode);
  return FrameAllBox(session);
}

void FrameAllCommand(Session& session, WindowView& view) {
  Frame(session, FrameAllBox(session));
  view.Redraw();
}

void FrameSelectedCommand(Session& session, WindowView& view) {
  Frame(session, FrameSelectedBox(session));
  view.Redraw();
}

void FramePending(Session& session) {
  if (session.ui.framePending) Frame(session, FrameAllBox(session));
}

void KeepPlacedNodesInView(Session& session) {
  UiState& ui = session.ui;
  if (!ui.pendingNode || ui.previewWidth <= 0 || ui.previewHeight <= 0) return;
  ui.camera = KeepInView(ui.camera, NodeBoxes(ui.pickedNode, ui.pendingNode), ui.previewWidth, ui.previewHeight);
}

FrameOverlay OverlayOf(const Session& session, const Matrix4& projection) {
  const UiState& ui = session.ui;
  FrameOverlay overlay;
  overlay.grid = TileGrid(session);
  overlay.pendingNode = ui.pendingNode;
  overlay.pickedDoor = ui.pickedDoor;
  overlay.pendingDoor = ui.pendingDoor;
  overlay.width = ui.previewWidth;
  overlay.height = ui.previewHeight;
  overlay.projection = projection;
  return overlay;
}

}  // namespace kn
