// Stands in for the frame while its code is not in src/preview: a clear
// and a present, so a recording device sees each frame.
#include "preview/Render.h"

namespace kn {

[[gnu::weak]] PreviewResources CreatePreviewResources(Device&) { return {}; }
[[gnu::weak]] void RenderScene(Device& device, const PreviewResources&, const SceneList&, const FrameState&) {
  device.Clear({0, 0, 0, 1}, 1);
  device.Present();
}

}  // namespace kn
