// libFuzzer target of the terrain node reader: any bytes give a node or none,
// and a node's groups always address vertices inside its vertex list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "dsres/NodeMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bytes = std::as_bytes(std::span(data, size));
  auto mesh = kn::ParseNodeMesh(bytes, "t_abc01_floor.sno");
  if (!mesh) return 0;
  for (const kn::TextureGroup& g : mesh->groups) {
    for (std::uint16_t i : g.indices)
      if (static_cast<std::size_t>(g.firstVertex) + i >= mesh->vertices.size()) std::abort();
    if (static_cast<std::size_t>(g.firstFace + g.TriangleCount()) > mesh->faceMaterials.size()) std::abort();
  }
  return 0;
}
