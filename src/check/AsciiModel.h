#pragma once
// An NWN ASCII model (.mdl) or walkmesh (.wok): the header, the geometry's
// node tree with each mesh's vertices, faces and texture vertices, and the
// AABB tree of a walkmesh node. Animations are skipped (counted only). The
// parser checks the text's own structure (blocks closed, lists as long as
// their counts, numbers where numbers go); what the values mean is left to
// the checks and to whoever draws the model.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dsres/Geometry.h"
#include "platform/Result.h"

namespace kn {

struct MdlFace {
  std::array<std::int32_t, 3> v{};  // vertex indices
  std::int32_t smoothGroup = 0;
  std::array<std::int32_t, 3> t{};  // texture vertex indices
  std::int32_t material = 0;        // the surface material of a walkmesh face
};

// One line of an aabb list: a box and the face it holds (-1 for an inner
// node). The lines are the tree in pre-order; every inner node has two children.
struct AabbEntry {
  Vec3 min, max;
  std::int32_t face = -1;
};

struct MdlNode {
  std::string type;    // lower case: dummy, trimesh, danglymesh, skin, aabb, light, emitter, reference, patch, animmesh
  std::string name;
  std::string parent;  // "NULL" for the root
  int line = 0;        // of its "node" line
  Vec3 position;
  std::array<float, 4> orientation{};  // axis and angle
  bool hasBitmap = false;
  std::string bitmap;  // as written ("NULL" for none; empty when the line names nothing)
  bool render = true;  // "render 0" hides a mesh
  std::vector<Vec3> verts;
  std::vector<MdlFace> faces;
  std::vector<Vec3> tverts;
  std::vector<AabbEntry> aabb;

  bool IsMesh() const;  // a node with faces of its own: trimesh, danglymesh, skin, animmesh, aabb
};

struct AsciiModel {
  std::string name;            // newmodel, or beginwalkmeshgeom of a walkmesh file
  std::string superModel;      // setsupermodel's second word
  std::string classification;  // lower case
  std::string geometryName;    // beginmodelgeom's name
  bool walkmeshFile = false;   // a .wok: beginwalkmeshgeom … endwalkmeshgeom
  int animations = 0;
  std::vector<MdlNode> nodes;  // in file order

  // The first node of that name (case ignored), or none.
  const MdlNode* Find(std::string_view name) const;
  // The first aabb node, or none.
  const MdlNode* Walkmesh() const;
};

// A compiled (binary) model starts with four zero bytes.
bool IsBinaryModel(std::string_view text);

// The model, or what in its text cannot be read, with the line
// ("line 12: faces 4 lists 3").
Result<AsciiModel> ParseAsciiModel(std::string_view text);

// A placeable's or door's walkmesh (.pwk, .dwk): its nodes stand alone, with
// no model header or geometry block around them.
Result<AsciiModel> ParseAsciiNodes(std::string_view text);

}  // namespace kn
