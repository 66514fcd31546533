/*
 * Turns a pick in the preview into a half-open range of faceMaterials entries, cuts it to the
 * array and fills it with one packed value.
 */
#include "ui/edit/WalkmeshPaint.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "dsres/NodeMesh.h"

namespace kn {

int PaintClick(const std::optional<FacePick>& pick, int currentMaterial, bool paintWholeGroup) {
  if (!pick || !pick->mesh || pick->group < 0)
    return 0;
  NodeMesh& mesh = *pick->mesh;
  if (static_cast<std::size_t>(pick->group) >= mesh.groups.size())
    return 0;
  const TextureGroup& group = mesh.groups[static_cast<std::size_t>(pick->group)];

  // Faces of the group, counted from the group's first face.
  const std::int64_t groupFaces = std::max<std::int64_t>(group.TriangleCount(), 0);
  std::int64_t from = 0;
  std::int64_t to = groupFaces;
  if (!paintWholeGroup) {
    if (pick->face < 0 || pick->face >= groupFaces)
      return 0;
    from = pick->face;
    to = from + 1;
  }
  // The same faces as entries of faceMaterials, kept inside the array.
  const std::int64_t entries = static_cast<std::int64_t>(mesh.faceMaterials.size());
  // A group that starts at face 10 and is picked at its face 2 gives the range 12 to 13. A range
  // wholly past the array leaves first at or above last, so nothing is written and 0 is returned.
  const std::int64_t first = std::max<std::int64_t>(group.firstFace + from, 0);
  const std::int64_t last = std::min<std::int64_t>(group.firstFace + to, entries);

  // Material 3 painted in group 2 is stored as 0x20003.
  const std::uint32_t value =
      static_cast<std::uint32_t>(currentMaterial) | static_cast<std::uint32_t>(pick->group) << 16;
  int painted = 0;
  for (std::int64_t i = first; i < last; ++i, ++painted)
    mesh.faceMaterials[static_cast<std::size_t>(i)] = value;
  return painted;
}

}  // namespace kn
