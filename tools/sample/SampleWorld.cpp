#include "tools/sample/SampleWorld.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "dsres/Archives.h"
#include "dsres/NodeMesh.h"
#include "dsres/ResourceArchive.h"
#include "export/Grid.h"
#include "export/TextWriter.h"
#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/Scene.h"
#include "tools/formats/ArchiveWriter.h"
#include "tools/formats/AspWriter.h"
#include "tools/formats/RawWriter.h"
#include "tools/formats/SnoWriter.h"

namespace kn {

namespace fs = std::filesystem;

namespace {

// Walkmesh surface materials the sample paints.
constexpr std::uint32_t kDirt = 1, kGrass = 3, kStone = 4, kNoWalk = 7, kLeaves = 14;

// ---------------------------------------------------------------- textures

// A checkerboard of two shades of the texture's own colour, B G R A.
std::vector<std::byte> TextureBytes(std::string_view name, int size) {
  std::uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  const auto side = static_cast<std::size_t>(size);
  std::vector<std::byte> pixels(side * side * 4);
  for (std::size_t y = 0; y < side; ++y) {
    for (std::size_t x = 0; x < side; ++x) {
      const bool light = ((x * 4 / side) + (y * 4 / side)) % 2 == 0;
      std::byte* p = &pixels[(y * side + x) * 4];
      for (int channel = 0; channel < 3; ++channel) {
        auto v = static_cast<unsigned>((hash >> (8 * channel)) & 0xff);
        v = light ? 64 + v / 2 : 32 + v / 4;
        p[channel] = static_cast<std::byte>(v);
      }
      p[3] = std::byte{0xff};
    }
  }
  const auto edge = static_cast<std::uint16_t>(size);
  return RawBytes(edge, edge, pixels, size >= 4 ? 3 : 1);
}

// ---------------------------------------------------------------- terrain nodes

// Node space is z up; the file is y up: node-space (x, y, z) is stored as (x, z, -y).
Vec3 ToFile(Vec3 p) { return {p.x, p.z, -p.y}; }

// A door facing outwards along angle degrees (0: +x, 90: +y), in node space.
SnoDoor Door(std::uint32_t id, Vec3 at, float degrees) {
  const double radians = degrees * std::numbers::pi / 180.0;
  const auto c = static_cast<float>(std::round(std::cos(radians) * 1e6) / 1e6);
  const auto s = static_cast<float>(std::round(std::sin(radians) * 1e6) / 1e6);
  SnoDoor door;
  door.id = id;
  door.position = ToFile(at);
  // The reader turns the file's matrix M into P M P^T; this is the matrix
  // that becomes the node-space rotation with rows (c, s, 0), (-s, c, 0), (0, 0, 1).
  door.orientation = {c, 0, -s, 0, 1, 0, s, 0, c};
  door.values = {id};
  return door;
}

using Quad = std::array<Vec3, 4>;  // counter-clockwise seen from the side it faces

struct NodeShape {
  std::vector<std::vector<Quad>> groups;  // quads by texture group
  std::vector<std::string> textures;      // texture name of each group
  std::vector<SnoDoor> doors;
};

// A floor of nx by ny quads, each split into split by split smaller ones of
// its group.
void AddFloor(NodeShape& shape, float x0, float x1, float y0, float y1, int coarseX, int coarseY, float z0, float z1,
              const std::vector<int>& groupOfQuad, int split) {
  const int nx = coarseX * split, ny = coarseY * split;
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      auto at = [&](int ci, int cj) {
        const float x = x0 + (x1 - x0) * static_cast<float>(ci) / static_cast<float>(nx);
        const float y = y0 + (y1 - y0) * static_cast<float>(cj) / static_cast<float>(ny);
        const float z = z0 + (z1 - z0) * (x - x0) / (x1 - x0);  // a slope along x when z1 != z0
        return Vec3{x, y, z};
      };
      const int group = groupOfQuad[static_cast<std::size_t>(j / split * coarseX + i / split)];
      shape.groups[static_cast<std::size_t>(group)].push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
}

std::vector<std::byte> NodeBytes(const NodeShape& shape) {
  SnoBuilder sno;
  for (const SnoDoor& door : shape.doors) sno.AddDoor(door);
  sno.AddSpot({kIdentity3, ToFile({0, 0, 0}), "centre"});
  for (std::size_t g = 0; g < shape.groups.size(); ++g) {
    SnoGroup group;
    group.textureName = shape.textures[g];
    group.firstVertex = static_cast<std::int32_t>(sno.vertices.size());
    std::uint16_t local = 0;
    for (const Quad& q : shape.groups[g]) {
      for (const Vec3& p : q) {
        // Texture coordinates repeat every 12 units, up walls as along the ground.
        const float u = p.x / 12.0f + 0.5f;
        const float v = (p.y + p.z) / 12.0f + 0.5f;
        sno.AddVertex({ToFile(p), {0, 1, 0}, 0xffffffff, u, v});
      }
      for (int k : {0, 1, 2, 0, 2, 3}) group.indices.push_back(static_cast<std::uint16_t>(local + k));
      local = static_cast<std::uint16_t>(local + 4);
    }
    group.vertexCount = local;
    sno.AddGroup(std::move(group));
  }
  return sno.Bytes();
}

// The node families, each in every texture set. Doors are listed so that
// kEast and kWest name the doors a chain is joined by.
enum class Family { Floor, Path, Ramp };

struct FamilyInfo {
  Family family;
  const char* name;
  int east, west, north, south;  // door indexes (-1: none)
};

constexpr FamilyInfo kFamilies[] = {
    {Family::Floor, "floor-a", 0, 2, 1, 3},
    {Family::Path, "path-long", 0, 1, 2, 4},
    {Family::Ramp, "ramp", 1, 0, -1, -1},
};

struct TextureSet {
  std::string name;
  std::string ground;                 // the set's own ground texture
  std::vector<std::string> textures;  // the .raw files the set has
  int textureSize = 0;                // width and height of its textures
};

// "moss" exists only in grs01: a drt01 floor finds it through the any-set lookup.
std::vector<TextureSet> HandMadeSets(int textureSize) {
  return {{"grs01", "grass", {"grass", "moss", "stone", "rock"}, textureSize},
          {"drt01", "dirt", {"dirt", "stone", "rock"}, textureSize}};
}

// Further sets v0001, v0002, ... each with a ground, a stone and a rock
// texture of its own (their moss comes from grs01 by the any-set lookup);
// every second set has textures twice the size.
void AddGeneratedSets(std::vector<TextureSet>& sets, int count, int textureSize) {
  for (int i = 1; i <= count; ++i) {
    TextWriter name;
    name.Text("v");
    for (int digits = i < 10 ? 3 : i < 100 ? 2 : i < 1000 ? 1 : 0; digits > 0; --digits) name.Text("0");
    name.Int(i);
    const std::string ground = i % 2 == 0 ? "dirt" : "grass";
    sets.push_back({name.Str(), ground, {ground, "stone", "rock"}, i % 2 == 0 ? 2 * textureSize : textureSize});
  }
}

std::string NodeName(const TextureSet& set, const FamilyInfo& family) {
  return "t_" + set.name + "_" + family.name;
}

std::string TextureName(const TextureSet& set, std::string_view texture) {
  return "b_t_" + set.name + "_" + std::string(texture);
}

NodeShape Shape(const TextureSet& set, const FamilyInfo& family, int split) {
  NodeShape shape;
  switch (family.family) {
    case Family::Floor:
      // 12 x 12 square, one quarter moss.
      shape.groups.resize(2);
      shape.textures = {TextureName(set, set.ground), TextureName(set, "moss")};
      AddFloor(shape, -6, 6, -6, 6, 2, 2, 0, 0, {0, 0, 0, 1}, split);
      shape.doors = {Door(1, {6, 0, 0}, 0), Door(2, {0, 6, 0}, 90), Door(3, {-6, 0, 0}, 180),
                     Door(4, {0, -6, 0}, 270)};
      break;
    case Family::Path:
      // 24 x 12 piece with a paved middle.
      shape.groups.resize(2);
      shape.textures = {TextureName(set, set.ground), TextureName(set, "stone")};
      AddFloor(shape, -12, 12, -6, 6, 4, 2, 0, 0, {0, 1, 1, 0, 0, 1, 1, 0}, split);
      shape.doors = {Door(1, {12, 0, 0}, 0),   Door(2, {-12, 0, 0}, 180), Door(3, {-6, 6, 0}, 90),
                     Door(4, {6, 6, 0}, 90),   Door(5, {-6, -6, 0}, 270), Door(6, {6, -6, 0}, 270)};
      break;
    case Family::Ramp:
      // 12 x 12 slope rising 4 units towards +x, with a rock wall along its +y
      // edge that faces the slope (towards -y).
      shape.groups.resize(2);
      shape.textures = {TextureName(set, set.ground), TextureName(set, "rock")};
      AddFloor(shape, -6, 6, -6, 6, 2, 2, 0, 4, {0, 0, 0, 0}, split);
      shape.groups[1].push_back({Vec3{-6, 6, 0}, Vec3{6, 6, 0}, Vec3{6, 6, 6}, Vec3{-6, 6, 6}});
      shape.doors = {Door(1, {-6, 0, 0}, 180), Door(2, {6, 0, 4}, 0)};
      break;
  }
  return shape;
}

std::uint32_t MaterialOf(std::string_view texture) {
  auto ends = [&](std::string_view tail) {
    return texture.size() >= tail.size() && texture.substr(texture.size() - tail.size()) == tail;
  };
  if (ends("_grass")) return kGrass;
  if (ends("_dirt")) return kDirt;
  if (ends("_stone")) return kStone;
  if (ends("_moss")) return kLeaves;
  return kNoWalk;
}

// ---------------------------------------------------------------- aspects

struct BoxPart {
  Vec3 min, max;
};

// A box as one sub-mesh: the four sides take material 0, top and bottom
// material 1. Each material's corners are its own run.
AspSubMeshSpec BoxSubMesh(const BoxPart& box, bool weighted, std::array<std::uint32_t, 2> textureIndex) {
  AspSubMeshSpec s;
  for (int i = 0; i < 8; ++i) {
    s.positions.push_back({(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                           (i & 4) ? box.max.z : box.min.z});
  }
  const Vec3 centre{(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2, (box.min.z + box.max.z) / 2};
  // Sides as vertex quads: -x, +x, -y, +y, then -z, +z.
  const std::array<std::array<std::uint32_t, 4>, 6> sides = {{
      {0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (std::uint32_t material = 0; material < 2; ++material) {
    AspMaterialSpec layout;
    layout.textureIndex = textureIndex[material];
    layout.cornerStart = static_cast<std::uint32_t>(s.corners.size());
    for (std::size_t side = material == 0 ? 0 : 4; side < (material == 0 ? 4u : 6u); ++side) {
      auto quad = sides[side];
      const Vec3 a = s.positions[quad[0]], b = s.positions[quad[1]], c = s.positions[quad[2]];
      if (Dot(Cross(Sub(b, a), Sub(c, a)), Sub(a, centre)) < 0) std::swap(quad[1], quad[3]);
      const auto first = static_cast<std::uint32_t>(s.corners.size()) - layout.cornerStart;
      for (int k = 0; k < 4; ++k) {
        AspCorner corner;
        corner.vertex = quad[static_cast<std::size_t>(k)];
        corner.u = uv[k][0];
        corner.v = uv[k][1];
        s.corners.push_back(corner);
      }
      layout.faces.push_back({first, first + 1, first + 2});
      layout.faces.push_back({first, first + 2, first + 3});
    }
    layout.cornerSpan = static_cast<std::uint32_t>(s.corners.size()) - layout.cornerStart;
    s.materials.push_back(std::move(layout));
  }
  s.weighted = weighted;
  return s;
}

struct AspectInfo {
  const char* name;        // resource name, also the placeable's aspect
  const char* label;       // placeable name
  float scale;
};

constexpr AspectInfo kAspects[] = {
    {"m_i_barrel", "Barrel", 2.0f},
    {"m_i_crate", "Crate", 1.5f},
    {"m_i_lamp", "Lamp", 2.0f},
};

// Texture names stored in the aspects; the last one lives in the terrain archive only.
constexpr const char* kLampGlow = "b_i_lamp-glow";

std::vector<std::byte> AspectBytes(std::size_t which) {
  AspBuilder b;
  switch (which) {
    case 0:  // plain corners; texture indices swapped against the running numbers
      b.textureNames = {"b_i_barrel-wood", "b_i_barrel-band"};
      b.subMeshes.push_back(BoxSubMesh({{-0.4f, -0.4f, 0}, {0.4f, 0.4f, 1.1f}}, false, {1, 0}));
      break;
    case 1:  // weighted corners
      b.textureNames = {"b_i_crate-planks", "b_i_crate-iron"};
      b.subMeshes.push_back(BoxSubMesh({{-0.5f, -0.5f, 0}, {0.5f, 0.5f, 1}}, true, {1, 0}));
      break;
    default:  // two sub-meshes: a post and its head
      b.textureNames = {"b_i_lamp-post", "b_i_lamp-cap", "b_i_lamp-iron", kLampGlow};
      b.subMeshes.push_back(BoxSubMesh({{-0.1f, -0.1f, 0}, {0.1f, 0.1f, 2}}, false, {2, 1}));
      b.subMeshes.push_back(BoxSubMesh({{-0.3f, -0.3f, 2}, {0.3f, 0.3f, 2.5f}}, true, {3, 0}));
      break;
  }
  return b.Bytes();
}

std::vector<std::string> AspectTextures(std::size_t which) {
  switch (which) {
    case 0: return {"b_i_barrel-wood", "b_i_barrel-band"};
    case 1: return {"b_i_crate-planks", "b_i_crate-iron"};
    default: return {"b_i_lamp-post", "b_i_lamp-cap", "b_i_lamp-iron"};
  }
}

// ---------------------------------------------------------------- filler

void AddFiller(ArchiveBuilder& archive, std::string_view root, int count, int offset) {
  static constexpr const char* kFolders[] = {"sounds/ambient", "world/maps/sample/regions", "ui/fonts",
                                             "config/settings", "art/animations"};
  for (int i = 0; i < count; ++i) {
    TextWriter path;
    path.Text(root).Text(kFolders[static_cast<std::size_t>(i) % std::size(kFolders)]).Text("/entry_").Int(offset + i);
    path.Text(i % 2 == 0 ? ".gas" : ".txt");
    TextWriter content;
    for (int line = 0; line <= i % 7; ++line) content.Text("[entry ").Int(offset + i).Text("] line ").Int(line).EndLine();
    archive.AddFile(path.Str(), content.Str(), i % 3 == 0 ? ArchiveFileOptions::Zlib(256) : ArchiveFileOptions{});
  }
}

// ---------------------------------------------------------------- tiles

struct NodeLibrary {
  // Parsed nodes by name, as the program reads them back.
  std::map<std::string, NodeMesh, std::less<>> meshes;
};

class TileMaker {
public:
  TileMaker(const NodeLibrary& library, const ArchiveSet& archives) : library_(library), archives_(archives) {}

  // The first node, at the tile's origin.
  NodeMesh& Start(std::string_view node, std::optional<std::string> textureSet = std::nullopt) {
    NodeMesh& mesh = Add(node, std::move(textureSet));
    mesh.orientation = kIdentity3;
    mesh.position = {0, 0, 0};
    return mesh;
  }

  // A node whose door doorOfNew meets door doorOfOld of an earlier one.
  NodeMesh& Attach(std::string_view node, std::size_t old, int doorOfOld, int doorOfNew,
                   std::optional<std::string> textureSet = std::nullopt) {
    NodeMesh& mesh = Add(node, std::move(textureSet));
    PlaceNodeAtDoor(mesh, meshes_[old].get(), doorOfOld, doorOfNew);
    return mesh;
  }

  std::size_t Count() const { return meshes_.size(); }

  // Paints every face by its group's texture, fixes the grid from the nodes,
  // sets the corner heights (given, or with heightsFromNodes the height of
  // the ground at each corner in steps of transition) and commits the nodes
  // into the tile.
  void Finish(Tile& tile, const std::vector<std::int32_t>& heights = {}, bool heightsFromNodes = false,
              int transition = 1) {
    SceneList scene;
    for (auto& mesh : meshes_) {
      for (std::size_t g = 0; g < mesh->groups.size(); ++g) {
        const TextureGroup& group = mesh->groups[g];
        const std::uint32_t value = MaterialOf(group.textureName) | (static_cast<std::uint32_t>(g) << 16);
        const int faces = group.indexCount / 3;
        for (int f = 0; f < faces; ++f) mesh->faceMaterials[static_cast<std::size_t>(group.firstFace + f)] = value;
      }
      AppendToScene(scene, BuildNodeParts(mesh, 0));
    }
    const Box box = UpdateTileExtent(tile, &scene, archives_);
    if (heights.size() == tile.heights.size()) tile.heights = heights;
    if (heightsFromNodes) {
      // Corner row 0 of the heights is the row at the highest y.
      for (int cj = 0; cj <= tile.rows; ++cj) {
        for (int ci = 0; ci <= tile.columns; ++ci) {
          const float x = box.min.x + 12.0f * static_cast<float>(ci);
          const float y = box.min.y + 12.0f * static_cast<float>(tile.rows - cj);
          const float z = GroundHeight(x, y);
          tile.heights[static_cast<std::size_t>(cj * (tile.columns + 1) + ci)] =
              static_cast<std::int32_t>(std::lround(z / static_cast<float>(transition)));
        }
      }
    }
    CommitSceneToTile(tile, scene);
    meshes_.clear();
  }

private:
  // The highest walkable ground of the placed nodes at (x, y), 0 where there is none.
  float GroundHeight(float x, float y) const {
    constexpr float kNear = 0.01f;
    float best = -INFINITY;
    for (const auto& mesh : meshes_) {
      for (const TextureGroup& group : mesh->groups) {
        if (MaterialOf(group.textureName) == kNoWalk) continue;
        for (int t = 0; t + 2 < group.indexCount; t += 3) {
          Vec3 p[3];
          for (int k = 0; k < 3; ++k) {
            const Vec3 v = mesh->vertices[static_cast<std::size_t>(group.firstVertex + group.indices[static_cast<std::size_t>(t + k)])].position;
            p[k] = kn::Add(RotateVector(v, mesh->orientation), mesh->position);
          }
          // Barycentric weights in the ground plane; a little slack takes in
          // corners on a triangle's edge.
          const float d = (p[1].y - p[2].y) * (p[0].x - p[2].x) + (p[2].x - p[1].x) * (p[0].y - p[2].y);
          if (std::fabs(d) < 1e-6f) continue;
          const float a = ((p[1].y - p[2].y) * (x - p[2].x) + (p[2].x - p[1].x) * (y - p[2].y)) / d;
          const float b = ((p[2].y - p[0].y) * (x - p[2].x) + (p[0].x - p[2].x) * (y - p[2].y)) / d;
          const float c = 1 - a - b;
          const float slack = kNear / 12.0f;
          if (a < -slack || b < -slack || c < -slack) continue;
          best = std::max(best, a * p[0].z + b * p[1].z + c * p[2].z);
        }
      }
    }
    return std::isfinite(best) ? best : 0.0f;
  }

  NodeMesh& Add(std::string_view node, std::optional<std::string> textureSet) {
    auto mesh = std::make_shared<NodeMesh>(library_.meshes.find(node)->second);
    if (textureSet) mesh->textureSet = *textureSet;
    meshes_.push_back(mesh);
    return *mesh;
  }

  const NodeLibrary& library_;
  const ArchiveSet& archives_;
  std::vector<std::shared_ptr<NodeMesh>> meshes_;
};

bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

std::string BaseTable() {
  TextWriter t;
  t.Line("2DA V2.0").EndLine();
  t.Line("       Label          StrRef ModelName      LightColor LightOffsetX LightOffsetY LightOffsetZ SoundAppType ShadowSize BodyBag Static");
  static constexpr const char* kRows[][2] = {
      {"SampleCairn", "kns_cairn01"}, {"SampleLog", "kns_log01"},       {"SampleWell", "kns_well01"},
      {"SampleSignpost", "kns_sign01"}, {"SampleFence", "kns_fence01"},
  };
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    t.Int(static_cast<std::int64_t>(i)).Text("      ").Text(kRows[i][0]).Text(" **** ").Text(kRows[i][1]);
    t.Line(" **** **** **** **** 3 1 0 1");
  }
  return t.Take();
}

}  // namespace

SampleOptions LargeSampleOptions() {
  SampleOptions options;
  options.tiles = 300;
  options.nodesPerTile = 12;
  options.fillerEntries = 120000;
  options.textureSize = 256;
  options.textureSets = 100;
  options.placeables = 36;
  return options;
}

bool WriteSampleWorld(const fs::path& folder, const SampleOptions& options, SampleSummary* summary,
                      std::string* error) {
  if (options.tiles < 1 || options.tiles > 100000) return Fail(error, "--tiles must be 1 to 100000");
  if (options.nodesPerTile < 1 || options.nodesPerTile > 64) return Fail(error, "--nodes-per-tile must be 1 to 64");
  if (options.fillerEntries < 0 || options.fillerEntries > 1000000)
    return Fail(error, "--filler-entries must be 0 to 1000000");
  if (options.textureSize < 1 || options.textureSize > 4096) return Fail(error, "--texture-size must be 1 to 4096");
  // A texture group's vertices are numbered in 16 bits: 16 K^2 of them at most.
  if (options.subdivide < 1 || options.subdivide > 63) return Fail(error, "--subdivide must be 1 to 63");
  if (options.placeables < 0 || options.placeables > 9999) return Fail(error, "--placeables must be 0 to 9999");
  if (options.textureSets < 0 || options.textureSets > 9999) return Fail(error, "--texture-sets must be 0 to 9999");
  if (options.textureSets > 0 && options.textureSize > 2048)
    return Fail(error, "--texture-size must be at most 2048 with --texture-sets");

  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Fail(error, "cannot create " + folder.string() + ": " + ec.message());

  // Terrain: every node family in every set, the sets' textures, the lamp's
  // glow texture (only here), and filler before and after.
  ArchiveBuilder terrainFile;
  AddFiller(terrainFile, "", options.fillerEntries / 2, 0);
  NodeLibrary library;
  std::vector<TextureSet> sets = HandMadeSets(options.textureSize);
  AddGeneratedSets(sets, options.textureSets, options.textureSize);
  for (const TextureSet& set : sets) {
    for (const FamilyInfo& family : kFamilies) {
      const std::string name = NodeName(set, family);
      const std::vector<std::byte> bytes = NodeBytes(Shape(set, family, options.subdivide));
      const std::string folderName = set.name == "grs01" ? "grass" : set.name == "drt01" ? "dirt" : set.name;
      terrainFile.AddFile("art/terrain/" + folderName + "/" + name + ".sno", bytes,
                          family.family == Family::Path ? ArchiveFileOptions::Zlib(512) : ArchiveFileOptions{});
      auto parsed = ParseNodeMesh(bytes, name);
      if (!parsed) return Fail(error, "internal: node " + name + " does not read back");
      library.meshes.emplace(name, std::move(*parsed));
    }
    terrainFile.AddFile(std::string("art/terrain/") + set.name + "_notes.gas", std::string("[t:set] name = ") + set.name);
  }
  for (const TextureSet& set : sets) {
    for (const std::string& texture : set.textures) {
      const std::string name = TextureName(set, texture);
      terrainFile.AddFile("art/bitmaps/terrain/" + set.name + "/" + name + ".raw", TextureBytes(name, set.textureSize),
                          ArchiveFileOptions::Zlib());
    }
  }
  terrainFile.AddFile(std::string("art/bitmaps/items/") + kLampGlow + ".raw", TextureBytes(kLampGlow, options.textureSize));
  AddFiller(terrainFile, "", options.fillerEntries - options.fillerEntries / 2, options.fillerEntries / 2);

  // Objects: the aspects first (an aspect is looked up by a substring of its
  // name), then their textures.
  ArchiveBuilder objectsFile;
  for (std::size_t a = 0; a < std::size(kAspects); ++a) {
    objectsFile.AddFile(std::string("art/meshes/items/") + kAspects[a].name + ".asp", AspectBytes(a));
  }
  for (std::size_t a = 0; a < std::size(kAspects); ++a) {
    for (const std::string& texture : AspectTextures(a)) {
      objectsFile.AddFile("art/bitmaps/items/" + texture + ".raw", TextureBytes(texture, options.textureSize),
                          ArchiveFileOptions::Zlib());
    }
  }
  AddFiller(objectsFile, "", options.fillerEntries, 0);

  if (!terrainFile.Save(folder / "Terrain.dsres", error)) return false;
  if (!objectsFile.Save(folder / "Objects.dsres", error)) return false;

  // The project, assembled as the user would: nodes joined door to door,
  // faces painted, the grid taken from the nodes, corner heights set.
  ScriptedShell quiet;
  auto terrain = OpenArchive(folder / "Terrain.dsres");
  auto objects = OpenArchive(folder / "Objects.dsres");
  ArchiveSet archives{*terrain, *objects, quiet};
  TileMaker maker(library, archives);

  Project project;
  project.prefix = "smp01";
  project.hakName = "SampleWorld";
  int nodes = 0;
  auto newTile = [&](std::string name, bool terrainTile) -> Tile& {
    Tile& tile = AppendTile(project);
    tile.name = std::move(name);
    tile.isTerrain = terrainTile ? 1 : 0;
    return tile;
  };
  auto finish = [&](Tile& tile, const std::vector<std::int32_t>& heights = {}, bool heightsFromNodes = false) {
    nodes += static_cast<int>(maker.Count());
    maker.Finish(tile, heights, heightsFromNodes, project.transition);
  };
  const int floorEast = kFamilies[0].east, floorWest = kFamilies[0].west, floorNorth = kFamilies[0].north,
            floorSouth = kFamilies[0].south;

  const int handMade = std::min(options.tiles, 6);
  for (int t = 0; t < handMade; ++t) {
    switch (t) {
      case 0: {  // the primary terrain: one grass square
        // A tileset's terrain name is its primary tile's name without the
        // first character: "grass".
        Tile& tile = newTile("Tgrass", true);
        maker.Start("t_grs01_floor-a");
        finish(tile);
        break;
      }
      case 1: {  // a dirt square; its moss comes from the grass set
        Tile& tile = newTile("Dirt", true);
        maker.Start("t_drt01_floor-a");
        finish(tile);
        break;
      }
      case 2: {  // a grass ramp shown with the dirt set's rock; a terrain tile with corner heights
        Tile& tile = newTile("Rise", true);
        maker.Start("t_grs01_ramp", "drt01");
        finish(tile, {0, 1, 0, 1});
        break;
      }
      case 3: {  // a feature of one cell placed at the start door
        Tile& tile = newTile("Well yard", false);
        NodeMesh& mesh = maker.Start("t_drt01_floor-a");
        PlaceNodeAtDoor(mesh, nullptr, 0, floorSouth);
        finish(tile);
        break;
      }
      case 4: {  // a 2 x 1 feature: the long path
        Tile& tile = newTile("Road", false);
        maker.Start("t_grs01_path-long");
        finish(tile);
        break;
      }
      default: {  // a 2 x 2 feature of four flat squares
        Tile& tile = newTile("Court", false);
        maker.Start("t_drt01_floor-a");
        maker.Attach("t_grs01_floor-a", 0, floorEast, floorWest);
        maker.Attach("t_grs01_floor-a", 0, floorNorth, floorSouth);
        maker.Attach("t_drt01_floor-a", 1, floorNorth, floorSouth);
        finish(tile, {}, true);
        break;
      }
    }
  }

  // Further tiles: chains of nodes eastwards, alternating families and sets.
  for (int t = handMade; t < options.tiles; ++t) {
    TextWriter name;
    name.Text("Chain ").Int(t);
    Tile& tile = newTile(name.Str(), t % 3 == 0);
    const FamilyInfo* previous = nullptr;
    for (int n = 0; n < options.nodesPerTile; ++n) {
      const FamilyInfo& family = kFamilies[static_cast<std::size_t>((t + n) % 3)];
      const TextureSet& set = sets[static_cast<std::size_t>(t / 2 + n) % sets.size()];
      const std::string node = NodeName(set, family);
      if (!previous) maker.Start(node);
      else maker.Attach(node, maker.Count() - 1, previous->east, family.west);
      previous = &family;
    }
    // The chain climbs with every ramp: its corners say how high the ground is.
    finish(tile, {}, true);
  }

  for (int p = 0; p < options.placeables; ++p) {
    const AspectInfo& aspect = kAspects[static_cast<std::size_t>(p) % std::size(kAspects)];
    Placeable& placeable = AppendPlaceable(project);
    TextWriter name;
    name.Text(aspect.label);
    if (p >= static_cast<int>(std::size(kAspects))) name.Text(" ").Int(p + 1);
    placeable.name = name.Str();
    placeable.aspectName = aspect.name;
    placeable.rotation = kIdentity3;
    placeable.scale = aspect.scale;
  }

  if (Status saved = WriteFileAtomically(folder / "sample.knw", EncodeProject(project)); !saved)
    return Fail(error, saved.error().Text());
  if (Status saved = WriteFileAtomically(folder / "placeables.2da", BaseTable()); !saved)
    return Fail(error, saved.error().Text());

  if (summary) {
    summary->tiles = static_cast<int>(project.tiles.size());
    summary->nodes = nodes;
    summary->placeables = static_cast<int>(project.placeables.size());
  }
  return true;
}

}  // namespace kn
