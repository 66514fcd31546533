// Stands in for the parts' device objects while their code is not in
// src/preview: an empty set of objects per part.
#include "preview/PartObjects.h"

namespace kn {

[[gnu::weak]] std::unique_ptr<PartDeviceObjects> PreviewPartHook::CreateNodePart(const NodeMesh&, int) {
  return std::make_unique<PreviewPartObjects>();
}
[[gnu::weak]] std::unique_ptr<PartDeviceObjects> PreviewPartHook::CreateAspectPart(const AspectMesh&, int, int) {
  return std::make_unique<PreviewPartObjects>();
}

}  // namespace kn
