// The texture memo of an export run must never change what the build ends
// up holding, nor swallow a fault an archive read reports.
#include <gtest/gtest.h>

#include <memory>

#include "dsres/Archives.h"
#include "dsres/AspectMesh.h"
#include "dsres/ExportRun.h"
#include "dsres/ResourceArchive.h"
#include "dsres/TextureExport.h"
#include "platform/ScriptedShell.h"
#include "platform/StagedFiles.h"
#include "support/RecordingLog.h"
#include "support/TempFolder.h"
#include "tools/formats/ArchiveWriter.h"
#include "tools/formats/RawWriter.h"

namespace kn {
namespace {

// A 64 x 64 texture of one colour, marked in its first byte; it compresses,
// so a zlib entry of it is really inflated.
std::vector<std::byte> Texture(std::uint8_t mark) {
  std::vector<std::byte> pixels(64 * 64 * 4, std::byte{0x40});
  pixels[0] = std::byte{mark};
  return RawBytes(64, 64, pixels, 1);
}

AspectMesh UsingTexture(std::string name) {
  AspectMesh mesh;
  mesh.textureNames = {std::move(name)};
  return mesh;
}

class TextureMemo : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(root_);
  }

  // Objects: b_i_wood (mark 1) and b_t_wood (mark 2), both written as
  // wood.tga; b_t_wood's second zlib chunk (pixels only) is broken when asked.
  void Open(bool breakSecond) {
    ArchiveBuilder objects;
    objects.AddFile("art/b_i_wood.raw", Texture(1), ArchiveFileOptions::Zlib());
    objects.AddFile("art/b_t_wood.raw", Texture(2), ArchiveFileOptions::Zlib(4096));
    ArchiveImage image = objects.Build();
    if (breakSecond) {
      const std::uint32_t chunk = image.entries.at("art/b_t_wood.raw").chunkOffsets.at(1);
      image.bytes[chunk] = image.bytes[chunk + 1] = std::byte{0xFF};
    }
    objects_ = OpenArchiveFromMemory(image.bytes);
    terrain_ = OpenArchiveFromMemory(ArchiveBuilder().Bytes());
  }
  ArchiveSet Archives() { return {*terrain_, *objects_, shell_}; }

  // The first pixel byte of wood.tga, or -1.
  int Mark() {
    if (!staged_->Holds("wood.tga")) return -1;  // asking the store for a file it lacks is a fault of the store
    auto text = staged_->Text("wood.tga");
    return text && text->size() == 18 + 64 * 64 * 4 ? static_cast<unsigned char>((*text)[18]) : -1;
  }
  std::size_t Faults() const { return log_.lines.size(); }

  test::TempFolder root_{"exptest"};
  std::unique_ptr<ResourceArchive> terrain_, objects_;
  ScriptedShell shell_;
  Result<StagedFiles> staged_ = StagedFiles::Create(root_.Path());
  test::RecordingLog log_;
  ExportRun run_{*staged_, log_, {}};
};

TEST_F(TextureMemo, ATextureUsedAgainIsNotRewrittenButAnotherEntryUnderItsNameIs) {
  Open(false);
  ExportAspectTextures(UsingTexture("b_i_wood"), run_, Archives());
  EXPECT_EQ(Mark(), 1);

  // Used again from the same entry: left as it is (a file changed behind the
  // run's back shows that it was not written again).
  ASSERT_TRUE(staged_->Write("wood.tga", std::string_view("kept")));
  ExportAspectTextures(UsingTexture("b_i_wood"), run_, Archives());
  EXPECT_EQ(*staged_->Text("wood.tga"), "kept");

  // Another entry under the same name replaces it, and the first one after
  // that replaces it back: the last use wins, as without the memo.
  ExportAspectTextures(UsingTexture("b_t_wood"), run_, Archives());
  EXPECT_EQ(Mark(), 2);
  ExportAspectTextures(UsingTexture("b_i_wood"), run_, Archives());
  EXPECT_EQ(Mark(), 1);
  EXPECT_EQ(Faults(), 0u);
}

TEST_F(TextureMemo, ATextureWithADamagedChunkIsLeftOutAndToldOnce) {
  Open(true);
  ExportAspectTextures(UsingTexture("b_t_wood"), run_, Archives());
  ASSERT_EQ(log_.lines, (std::vector<std::string>{"inflate b_t_wood.raw 1:-3:4096", "unreadable texture b_t_wood"}));
  EXPECT_EQ(Mark(), -1);  // not written with a hole of zeros
  ExportAspectTextures(UsingTexture("b_t_wood"), run_, Archives());
  EXPECT_EQ(Faults(), 2u);  // not read again

  // The clean entry under the same name is written as ever.
  ExportAspectTextures(UsingTexture("b_i_wood"), run_, Archives());
  EXPECT_EQ(Mark(), 1);
  EXPECT_EQ(Faults(), 2u);
  EXPECT_FALSE(run_.textures.FirstClash());
}

// Two entries of different names whose textures take one resource name are a
// clash the build refuses; the same name again is none.
TEST_F(TextureMemo, TwoEntriesUnderOneResourceNameAreAClash) {
  Open(false);
  ExportAspectTextures(UsingTexture("b_i_wood"), run_, Archives());
  ExportAspectTextures(UsingTexture("b_i_wood"), run_, Archives());
  EXPECT_FALSE(run_.textures.FirstClash());
  ExportAspectTextures(UsingTexture("b_t_wood"), run_, Archives());
  ASSERT_TRUE(run_.textures.FirstClash());
  EXPECT_EQ(run_.textures.FirstClash()->first, "b_i_wood.raw");
  EXPECT_EQ(run_.textures.FirstClash()->second, "b_t_wood.raw");
  EXPECT_EQ(run_.textures.FirstClash()->fileName, "wood.tga");
}

}  // namespace
}  // namespace kn
