#pragma once
// The trimesh node block every exported model is made of, the opening and
// closing lines of a model, and the trimeshes of aspects and of placed terrain
// nodes. Nothing here touches the archives: the bitmap names of terrain
// groups come from the caller.

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dsres/Geometry.h"

namespace kn {

class TextWriter;
struct AspectMesh;
struct NodeMesh;
struct TextureGroup;

// One vertex as written: position line x y z, texture line u v 0.
struct TrimeshVertex {
  float x = 0, y = 0, z = 0;
  float u = 0, v = 0;
};
using TrimeshFace = std::array<std::int32_t, 3>;

// "node trimesh node<n>" ... "endnode" (node names in lower case, as every name). A face is written "p q r 1 p q r 1":
// smoothing group 1, material 1.
void WriteTrimeshNode(TextWriter& out, int node, std::string_view parent, std::string_view bitmap,
                      std::span<const TrimeshVertex> vertices, std::span<const TrimeshFace> faces);

// "# <title>" up to the dummy root node named like the model.
void WriteModelHeader(TextWriter& out, std::string_view title, std::string_view modelName,
                      std::string_view classification);
// "endmodelgeom <name>" and "donemodel <name>".
void WriteModelFooter(TextWriter& out, std::string_view modelName);

// A node vertex in cell-local coordinates: placed by the node's orientation
// and position, minus the cell centre in x and y, each value single precision.
Vec3 CellLocalPosition(const NodeMesh& mesh, Vec3 vertex, Vec3 cellCentre);

// Finds the first of the tuples seen so far that equals a new one, value by
// value as single-precision numbers (+0 equals -0, a NaN equals nothing), in
// expected constant time: the same answer as a search in order.
template <std::size_t N>
class ExactTupleIndex {
public:
  using Tuple = std::array<float, N>;

  void Reserve(std::size_t n) { first_.reserve(n); }
  void Clear() { first_.clear(); }

  // The number of the first equal tuple, or -1 after recording tuple as `number`.
  std::int32_t FindOrAdd(const Tuple& tuple, std::int32_t number) {
    Bits bits;
    for (std::size_t i = 0; i < N; ++i) {
      if (std::isnan(tuple[i])) return -1;  // equal to nothing, not even itself
      bits[i] = tuple[i] == 0.0f ? 0u : std::bit_cast<std::uint32_t>(tuple[i]);
    }
    auto [it, added] = first_.try_emplace(bits, number);
    return added ? -1 : it->second;
  }

  // The number of the first kept vertex whose key equals this one; otherwise
  // vertex is kept and its new number returned.
  template <class Vertex>
  std::int32_t Share(const Tuple& key, std::vector<Vertex>& kept, const Vertex& vertex) {
    const auto next = static_cast<std::int32_t>(kept.size());
    const std::int32_t found = FindOrAdd(key, next);
    if (found >= 0) return found;
    kept.push_back(vertex);
    return next;
  }

private:
  using Bits = std::array<std::uint32_t, N>;
  struct Hash {
    std::size_t operator()(const Bits& b) const {
      std::uint64_t h = 0x9E3779B97F4A7C15ull;
      for (std::uint32_t v : b) {
        h ^= v;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 29;
      }
      return static_cast<std::size_t>(h);
    }
  };
  std::unordered_map<Bits, std::int32_t, Hash> first_;
};

using GroupBitmap = std::function<std::string(const NodeMesh&, const TextureGroup&)>;
// Shown every trimesh node a group writes: its vertices as written (x and y
// scaled) and its faces.
using GroupWritten = std::function<void(const NodeMesh&, const TextureGroup&, std::span<const TrimeshVertex>,
                                        std::span<const TrimeshFace>)>;

// The trimeshes of one placed node in one cell: one node per texture group
// that keeps a triangle after the clip against the cell's closed sides.
// Returns the next node number. The tile models (TileModels.h) call it with
// the bitmap names looked up in the terrain archive. With extent, the box
// is grown to hold every vertex written (as written: x and y scaled).
int WriteNodeGroupTrimeshes(TextWriter& out, const NodeMesh& mesh, std::string_view parent, int nextNode,
                            Vec3 cellCentre, int openSides, float horizontalScale, const GroupBitmap& bitmapOf,
                            Box* extent = nullptr, const GroupWritten& written = {});

// The trimeshes of an aspect: one node per material, sub-mesh records in order
// and their materials in order, numbered from firstNode on; each node's bitmap
// is bitmapOf(the texture name at the material's texture index), empty when the
// index lies outside the texture names. Returns firstNode + the material count.
// WriteAspectTrimeshes (PlaceableModel.h) is this with TextureResRef.
// The box of the first sub-mesh record that holds corners (aspects numbered
// from 0 leave record 0 empty); the start values when none does.
Box AspectBounds(const AspectMesh& mesh);

using TextureBitmap = std::function<std::string(std::string_view textureName)>;
int WriteAspectMaterialTrimeshes(TextWriter& out, const AspectMesh& mesh, std::string_view parent, int firstNode,
                                 const TextureBitmap& bitmapOf);

}  // namespace kn
