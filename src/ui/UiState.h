#pragma once
// What the window remembers between commands: the view mode, the node
// attach selection, the painting choice, the transform mode, the camera and
// the nodes of the edited tile that could not be read. One object, owned by
// the window; the handlers get it passed in.

#include <array>
#include <set>

#include "preview/Camera.h"
#include "preview/Input.h"
#include "preview/ViewMode.h"
#include "ui/KeptNodes.h"

namespace kn {

struct NodeMesh;
struct Tile;

struct UiState {
  ViewMode viewMode = ViewMode::TileView;
  // Meshes of the scene list; cleared whenever the list is released.
  NodeMesh* pickedNode = nullptr;
  NodeMesh* pendingNode = nullptr;
  int pickedDoor = 0;
  int pendingDoor = 0;
  int currentMaterial = 1;  // "1- Dirt"
  bool paintWholeGroup = false;
  bool transformMode = false;
  std::array<int, 2> highlightCell{0, 0};
  Camera camera;
  InputMachine input;
  int previewWidth = 0;
  int previewHeight = 0;
  // The edited tile's nodes that could not be read: kept, and committed back
  // in their places.
  KeptNodes kept;
  // Tiles whose unread nodes were already reported since the project was
  // opened or made; compared by address only, never followed.
  std::set<const Tile*> reportedTiles;
};

}  // namespace kn
