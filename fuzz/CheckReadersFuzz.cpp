// libFuzzer target of the checker's readers of text and binary formats. The
// first byte chooses the reader (0 ASCII model or walkmesh, 1 .set, 2 2DA,
// 3 GFF, 4 TGA header, 5 placeable walkmesh); the rest is its input. Any input gives a value or a
// reason, and what is read stays inside what the input can describe.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "check/AsciiModel.h"
#include "check/GffReader.h"
#include "check/ModelSpace.h"
#include "check/SetFile.h"
#include "check/Tga.h"
#include "check/TwoDa.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data + 1), size - 1);
  switch (data[0] % 6) {
    case 0:
    case 5: {
      auto model = data[0] % 6 == 0 ? kn::ParseAsciiModel(text) : kn::ParseAsciiNodes(text);
      if (!model) return 0;
      for (const kn::MdlNode& node : model->nodes) {
        if (node.verts.size() + node.faces.size() + node.tverts.size() + node.aabb.size() > size) std::abort();
        if (kn::ModelSpaceVerts(*model, node).size() != node.verts.size()) std::abort();
      }
      break;
    }
    case 1: {
      kn::SetFile file = kn::ParseSetFile(text);
      kn::Tileset set = kn::ReadTileset(file);
      for (const kn::SetGroup& g : set.groups)
        if (!g.tiles.empty() && g.tiles.size() != static_cast<std::size_t>(g.rows) * static_cast<std::size_t>(g.columns))
          std::abort();
      if (set.tiles.size() > file.sections.size()) std::abort();
      break;
    }
    case 2:
      (void)kn::ParseTwoDa(text);
      break;
    case 3:
      (void)kn::ReadGff(bytes);
      break;
    case 4:
      (void)kn::ReadTgaHeader(bytes, bytes.size());
      break;
  }
  return 0;
}
