#pragma once
// What the window remembers between commands: the view mode, the node
// attach selection, the painting choice, the transform mode, the camera and
// the nodes of the edited tile that could not be read. One object, owned by
// the window; the handlers get it passed in.

#include <array>
#include <cstdint>
#include <set>

#include "preview/Camera.h"
#include "preview/Framing.h"
#include "preview/Input.h"
#include "preview/ViewMode.h"
#include "project/KeptNodes.h"

namespace kn {

struct NodeMesh;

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
  Camera camera = StartCamera();
  InputMachine input;
  int previewWidth = 0;
  int previewHeight = 0;
  // Framing asked for before the preview had a size: done once it has one.
  bool framePending = false;
  // Tiles whose unread nodes were already reported since the project was
  // opened or made.
  std::set<RecordId> reportedTiles;
  // Steps of one pending node, of one drag, merge: their keys.
  std::uint64_t lastMergeKey = 0;
  std::uint64_t pendingKey = 0;
  std::uint64_t dragKey = 0;
};

}  // namespace kn
