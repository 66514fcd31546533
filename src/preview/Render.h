#pragma once
// One frame of the preview as device calls.

#include <array>
#include <memory>

#include "preview/Camera.h"
#include "preview/Device.h"
#include "preview/Overlay.h"
#include "preview/ViewMode.h"
#include "project/Scene.h"

namespace kn {

// The preview's materials (diffuse and ambient colour, red, green, blue, alpha).
inline constexpr Colour kWhiteMaterial{1, 1, 1, 1};
inline constexpr Colour kGreyMaterial{0.85f, 0.85f, 0.85f, 0.85f};
inline constexpr Colour kDirtMaterial{0.7f, 0.5f, 0.2f, 1};
inline constexpr Colour kRedMaterial{1, 0, 0, 1};
inline constexpr Colour kGreenMaterial{0, 1, 0, 1};
inline constexpr Colour kWoodMaterial{0.4f, 0.3f, 0.1f, 1};
inline constexpr Colour kBlueMaterial{0, 0, 1, 1};
// The background: red, green and blue 128, alpha 0.
inline constexpr Colour kBackground{128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 0};

// The fill of a painted walkmesh face by its material (the low 16 bits of
// its faceMaterials entry): 1 dirt, 2 red, 3 green, 4 grey, 5 wood, 6 blue,
// any other white. Material 0 is not filled.
Colour WalkmeshColour(int material);
// A node's placement followed by a mirror of x.
Matrix4 NodeWorldMatrix(const NodeMesh& mesh);
// An aspect's scale and offset as the model export applies them (no rotation).
Matrix4 AspectWorldMatrix(const AspectMesh& mesh);

// What the device holds for the whole run: the cell marker's outline, and
// the overlay's buffers as the last frame drew them (a cache each frame may
// renew, hence mutable).
struct PreviewResources {
  std::unique_ptr<DeviceBuffer> cellMarker;
  mutable OverlayBuffers overlay;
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
// then the overlay when one is given (Overlay.h), and presents.
void RenderScene(Device& device, const PreviewResources& resources, const SceneList& scene,
                 const FrameState& frame, const FrameOverlay* overlay = nullptr);

}  // namespace kn
