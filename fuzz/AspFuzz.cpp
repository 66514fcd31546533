// libFuzzer target of the aspect reader: any bytes give an aspect or none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "dsres/AspectMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bytes = std::as_bytes(std::span(data, size));
  auto mesh = kn::ParseAspectMesh(bytes, "m_barrel.asp");
  if (!mesh) return 0;
  if (mesh->subMeshes.size() != (mesh->subMeshes.empty() ? 0 : std::size_t(mesh->subMeshCount) + 1)) std::abort();
  for (const kn::SubMesh& s : mesh->subMeshes)
    if (s.materials.size() != static_cast<std::size_t>(s.materialCount)) std::abort();
  return 0;
}
