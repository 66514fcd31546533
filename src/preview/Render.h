#pragma once
// One frame of the preview as device calls.

#include <array>
#include <memory>

#include "preview/Camera.h"
#include "preview/Device.h"
#include "preview/ViewMode.h"
#include "project/Scene.h"

namespace kn {

// What the device holds for the whole run: the cell marker's outline.
struct PreviewResources {
  std::unique_ptr<DeviceBuffer> cellMarker;
};
// Made once the device exists; also sets the world transform to identity.
PreviewResources CreatePreviewResources(Device& device);

struct FrameState {
  ViewMode mode = ViewMode::TileView;
  const NodeMesh* pickedNode = nullptr;
  std::array<int, 2> highlightCell{0, 0};
  Camera camera;
};

// Clears, draws the cell marker and every part the way the view mode asks,
// and presents.
void RenderScene(Device& device, const PreviewResources& resources, const SceneList& scene,
                 const FrameState& frame);

}  // namespace kn
