// The texture memo of an export run must never change what the folder ends
// up holding, nor swallow a fault an archive read reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "dsres/Archives.h"
#include "dsres/AspectMesh.h"
#include "dsres/ExportFolder.h"
#include "dsres/ResourceArchive.h"
#include "dsres/Textures.h"
#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "support/TempFolder.h"
#include "tools/formats/ArchiveWriter.h"
#include "tools/formats/RawWriter.h"

namespace kn {
namespace {

namespace fs = std::filesystem;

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

class ExportFolderTextures : public ::testing::Test {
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
  int Mark() const {
    auto bytes = ReadWholeFile(root_ / "wood.tga");
    return bytes && bytes->size() == 18 + 64 * 64 * 4 ? std::to_integer<int>((*bytes)[18]) : -1;
  }

  test::TempFolder root_{"exptest"};
  std::unique_ptr<ResourceArchive> terrain_, objects_;
  ScriptedShell shell_;
};

TEST_F(ExportFolderTextures, ATextureUsedAgainIsNotRewrittenButAnotherEntryUnderItsNameIs) {
  Open(false);
  ExportFolder folder(root_, true);
  ExportAspectTextures(UsingTexture("b_i_wood"), folder, Archives());
  EXPECT_EQ(Mark(), 1);

  // Used again from the same entry: left as it is (a file changed behind the
  // run's back shows that it was not written again).
  ASSERT_TRUE(WriteFileAtomically(root_ / "wood.tga", std::string_view("kept")));
  ExportAspectTextures(UsingTexture("b_i_wood"), folder, Archives());
  EXPECT_EQ(ReadWholeFile(root_ / "wood.tga")->size(), 4u);

  // Another entry under the same name replaces it, and the first one after
  // that replaces it back: the last use wins, as without the memo.
  ExportAspectTextures(UsingTexture("b_t_wood"), folder, Archives());
  EXPECT_EQ(Mark(), 2);
  ExportAspectTextures(UsingTexture("b_i_wood"), folder, Archives());
  EXPECT_EQ(Mark(), 1);
  EXPECT_TRUE(shell_.messages.empty());
}

TEST_F(ExportFolderTextures, AReadThatReportsAFaultIsReadAndReportedAtEveryUse) {
  Open(true);
  ExportFolder folder(root_, true);
  ExportAspectTextures(UsingTexture("b_t_wood"), folder, Archives());
  ASSERT_EQ(shell_.messages.size(), 1u);
  EXPECT_EQ(Mark(), 2);  // written, the broken chunk's pixels as zeros
  ExportAspectTextures(UsingTexture("b_t_wood"), folder, Archives());
  EXPECT_EQ(shell_.messages.size(), 2u);

  // What the broken read left is no entry's image: the clean entry written
  // before it under the same name is written again after it.
  ExportAspectTextures(UsingTexture("b_i_wood"), folder, Archives());
  EXPECT_EQ(Mark(), 1);
  ExportAspectTextures(UsingTexture("b_t_wood"), folder, Archives());
  ExportAspectTextures(UsingTexture("b_i_wood"), folder, Archives());
  EXPECT_EQ(Mark(), 1);
  EXPECT_EQ(shell_.messages.size(), 3u);
}

TEST(ExportFolder, APrivateFolderReplacesAFileWholeAndAnOtherFolderToo) {
  test::TempFolder tmp("exptest");
  ASSERT_TRUE(tmp);
  for (bool isPrivate : {true, false}) {
    ExportFolder folder(tmp, isPrivate);
    const std::byte a[] = {std::byte{1}, std::byte{2}};
    const std::byte b[] = {std::byte{3}};
    const std::span<const std::byte> pieces[] = {a, b};
    ASSERT_TRUE(folder.Write("x.mdl", std::string_view("a longer first text")));
    ASSERT_TRUE(folder.Write("x.mdl", pieces));
    EXPECT_EQ(*ReadWholeFile(tmp / "x.mdl"), (std::vector<std::byte>{std::byte{1}, std::byte{2}, std::byte{3}}));
    EXPECT_FALSE(folder.Write("missing/x.mdl", std::string_view("no folder")));
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp), fs::directory_iterator()), 1);
    fs::remove(tmp / "x.mdl");
  }
}

}  // namespace
}  // namespace kn
