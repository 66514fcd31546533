/*
 * Writes two archives to a temporary folder, exports the textures of a mesh from them and checks
 * which files were staged and what was logged. Each texture is one pixel whose first byte is a
 * mark, so a written file tells which archive entry it came from. Aspect textures are looked up in
 * objects and then in terrain; node textures are looked up in terrain only, first in the node's
 * own set and then in any other.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include "dsres/Archives.h"
#include "dsres/AspectMesh.h"
#include "dsres/ExportRun.h"
#include "dsres/NodeMesh.h"
#include "dsres/ResourceArchive.h"
#include "dsres/TextureExport.h"
#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "platform/StagedFiles.h"
#include "support/RecordingLog.h"
#include "support/TempFolder.h"
#include "tools/formats/ArchiveWriter.h"
#include "tools/formats/RawWriter.h"

namespace kn {
namespace {

// A texture whose single pixel tells which file it came from.
std::vector<std::byte> Texture(std::uint8_t mark) {
  const std::byte pixel[] = {std::byte{mark}, std::byte{0}, std::byte{0}, std::byte{0xff}};
  return RawBytes(1, 1, pixel, 1);
}

class TextureExport : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(root_);
  }

  // Has to run before Archives(), which dereferences both pointers. The archives go through real
  // files here, saved first and then opened from disk.
  void Open(const ArchiveBuilder& terrain, const ArchiveBuilder& objects) {
    ASSERT_TRUE(terrain.Save(root_ / "terrain.dsres"));
    ASSERT_TRUE(objects.Save(root_ / "objects.dsres"));
    terrain_ = OpenArchive(root_ / "terrain.dsres");
    objects_ = OpenArchive(root_ / "objects.dsres");
    ASSERT_TRUE(terrain_->IsOpen());
    ASSERT_TRUE(objects_->IsOpen());
  }
  ArchiveSet Archives() { return {*terrain_, *objects_, shell_}; }

  // The files written, each with the mark of the texture it holds.
  std::map<std::string, int> Written() {
    std::map<std::string, int> files;
    for (const auto& [name, where] : staged_->Files()) {
      auto text = staged_->Text(name);
      // A one-pixel TGA is 18 bytes of header and 4 bytes of pixel, so byte 18 is the mark. Any
      // other length, or a file that cannot be read back, gives -1 and fails the comparison.
      files[name] = text && text->size() == 22 ? static_cast<unsigned char>((*text)[18]) : -1;
    }
    return files;
  }

  // The order of these members matters: staged_ is created in root_'s folder, and run_ is built
  // from staged_ and log_. Destruction runs the other way, so the folder goes last.
  test::TempFolder root_{"textest"};
  Result<StagedFiles> staged_ = StagedFiles::Create(root_.Path());
  test::RecordingLog log_;
  ExportRun run_{*staged_, log_, {}};
  std::unique_ptr<ResourceArchive> terrain_, objects_;
  ScriptedShell shell_;
};

TEST_F(TextureExport, AspectTexturesComeFromObjectsThenTerrain) {
  ArchiveBuilder terrain, objects;
  objects.AddFile("art/bitmaps/objects/b_i_barrel_side.raw", Texture(1));
  terrain.AddFile("art/bitmaps/objects/b_i_barrel_side.raw", Texture(2));  // shadowed by objects
  terrain.AddFile("art/bitmaps/terrain/b_i_barrel_lid.raw", Texture(3));   // only in terrain
  objects.AddFile("art/bitmaps/objects/b_i_broken.raw", std::string_view("too short"));
  Open(terrain, objects);

  AspectMesh mesh;
  // The log lines below follow the order of these names. The missing and the unreadable texture
  // each cost one line and do not stop the others from being exported.
  mesh.textureNames = {"b_i_barrel_side", "b_i_barrel_lid", "b_i_missing", "b_i_broken"};
  ExportAspectTextures(mesh, run_, Archives());
  EXPECT_EQ(Written(), (std::map<std::string, int>{{"barrel_side.tga", 1}, {"barrel_lid.tga", 3}}));
  EXPECT_TRUE(shell_.messages.empty());
  EXPECT_EQ(log_.lines,
            (std::vector<std::string>{"not found texture b_i_missing", "unreadable texture b_i_broken"}));
}

TEST_F(TextureExport, NodeTexturesPreferTheNodesSetAndAreNamedAfterTheEntryFound) {
  ArchiveBuilder terrain, objects;
  terrain.AddFile("art/bitmaps/terrain/xyz02/b_t_xyz02_floor.raw", Texture(1));
  terrain.AddFile("art/bitmaps/terrain/xyz02/b_t_xyz02_wall.raw", Texture(2));
  terrain.AddFile("art/bitmaps/terrain/abc01/b_t_abc01_wall.raw", Texture(3));
  objects.AddFile("art/bitmaps/objects/b_t_abc01_roof.raw", Texture(4));  // never looked at for nodes
  Open(terrain, objects);

  // The wall exists in both sets and must come from abc01 (mark 3, not 2). The roof exists only in
  // objects, so it counts as not found.
  NodeMesh mesh;
  mesh.textureSet = "abc01";
  for (const char* name : {"b_t_abc01_floor", "b_t_abc01_wall", "b_t_abc01_roof"}) {
    TextureGroup g;
    g.textureName = name;
    mesh.groups.push_back(g);
  }
  ExportNodeTextures(mesh, run_, Archives());
  // The floor exists only in another set: found by any set, named after that entry.
  EXPECT_EQ(Written(), (std::map<std::string, int>{{"xyz02_floor_raw.tga", 1}, {"abc01_wall_raw.tga", 3}}));
  EXPECT_EQ(log_.lines, std::vector<std::string>{"not found texture b_t_abc01_roof"});

  // Returns the entry itself, which explains the file name above: "b_t_xyz02_floor.raw" loses its
  // first four characters and its dot becomes an underscore.
  const ResourceEntry* floor = FindNodeTexture(Archives(), "b_t_abc01_floor", "abc01");
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->name, "b_t_xyz02_floor.raw");
  EXPECT_EQ(FindNodeTexture(Archives(), "b_t_abc01_roof", "abc01"), nullptr);
}

}  // namespace
}  // namespace kn
