#pragma once
// Aiming the preview's camera at the work, and what the preview draws over
// the scene: the window's side of preview/Framing.h and preview/Overlay.h.

#include "dsres/Geometry.h"
#include "preview/Overlay.h"
#include "ui/Session.h"

namespace kn {

// A node in display space together with its door markers and their
// numbers, as they are drawn for the picked and the pending node.
Box NodeWithDoorsBox(const NodeMesh& mesh);

// What Frame All fits: the tile's nodes and its grid of cells, or the shown
// aspect; the highlighted cell while the scene is empty.
Box FrameAllBox(const Session& session);
// What Frame Selected fits: the picked node, else the pending one (each
// with its doors' numbers), else all.
Box FrameSelectedBox(const Session& session);

// View > Frame All (Home) and View > Frame Selected (F). Before the preview
// has a size, the framing waits for it (FramePending).
void FrameAllCommand(Session& session, WindowView& view);
void FrameSelectedCommand(Session& session, WindowView& view);
// After the preview got its size: the framing that waited for it, if any.
void FramePending(Session& session);
// A node was placed or placed again at a door: the picked and the pending
// node are framed together unless both are already fully in view.
void KeepPlacedNodesInView(Session& session);

// The tile's cells (tile and walkmesh view of a tile with cells), else none.
std::optional<CellGrid> TileGrid(const Session& session);
// Everything the frame draws over the scene.
FrameOverlay OverlayOf(const Session& session, const Matrix4& projection);

}  // namespace kn
