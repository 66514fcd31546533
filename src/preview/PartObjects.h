#pragma once
// The device objects of scene parts: vertex and index buffers and textures,
// made when a part is built while the preview's device exists.

#include <memory>

#include "preview/Device.h"
#include "project/Scene.h"

namespace kn {

struct ArchiveSet;

struct PreviewPartObjects : PartDeviceObjects {
  std::unique_ptr<DeviceBuffer> vertices;
  std::unique_ptr<DeviceBuffer> indices;
  std::unique_ptr<DeviceTexture> texture;
};

// The hook the window passes to the scene operations. A texture that cannot
// be found is reported through the archives' shell, once per part.
class PreviewPartHook : public PartDeviceHook {
public:
  PreviewPartHook(Device& device, const ArchiveSet& archives) : device_(device), archives_(archives) {}
  std::unique_ptr<PartDeviceObjects> CreateNodePart(const NodeMesh& mesh, int group) override;
  std::unique_ptr<PartDeviceObjects> CreateAspectPart(const AspectMesh& mesh, int subMesh,
                                                      int material) override;

private:
  Device& device_;
  const ArchiveSet& archives_;
};

}  // namespace kn
