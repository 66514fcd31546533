// The contact sheet of kn-hak-check --picture: its PNG files, the TGA pixels
// it textures with, and the sheet of the sample world's HAK, whose tiles are
// drawn as the build draws their minimaps.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "check/ErfFile.h"
#include "check/HakCheck.h"
#include "check/SetFile.h"
#include "export/Minimap.h"
#include "platform/Files.h"
#include "raster/BitmapFont.h"
#include "sheet/ContactSheet.h"
#include "sheet/PngFile.h"
#include "sheet/TgaPixels.h"
#include "support/FileText.h"
#include "support/TempFolder.h"
#include "support/TextLines.h"

namespace kn {
namespace {

namespace fs = std::filesystem;

std::vector<std::byte> Bytes(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int v : values) out.push_back(std::byte(static_cast<unsigned char>(v)));
  return out;
}

TEST(PngFile, WritesWhatItReadsBackAndNamesAFileItCannotWrite) {
  RasterImage image(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      image.At(x, y) = {static_cast<std::uint8_t>(50 * x), static_cast<std::uint8_t>(80 * y),
                        static_cast<std::uint8_t>(x * y), static_cast<std::uint8_t>(255 - 40 * x)};
  test::TempFolder folder{"png"};
  ASSERT_TRUE(folder);
  ASSERT_TRUE(WritePng(image, folder / "a.png"));
  auto bytes = ReadWholeFile(folder / "a.png");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::to_integer<int>((*bytes)[1]), 'P');
  auto back = DecodePng(*bytes);
  ASSERT_TRUE(back) << back.error().Text();
  ASSERT_EQ(back->Width(), 5);
  ASSERT_EQ(back->Height(), 3);
  EXPECT_TRUE(std::equal(image.Pixels().begin(), image.Pixels().end(), back->Pixels().begin()));

  const Status failed = WritePng(image, folder / "no" / "such" / "b.png");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().Text().find("b.png"), std::string::npos) << failed.error().Text();
  EXPECT_FALSE(DecodePng(Bytes({1, 2, 3})));
}

// One 2 x 2 image (bottom row red, green; top row blue, white) stored four
// ways: each gives the same texels, the bottom row first.
TEST(TgaPixels, EveryStorageGivesTheSameTexelsBottomRowFirst) {
  const std::vector<int> header = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0};
  auto tga = [&](int type, int bits, int descriptor, std::initializer_list<int> data) {
    std::vector<int> all = header;
    all[2] = type;
    all.push_back(bits);
    all.push_back(descriptor);
    all.insert(all.end(), data);
    std::vector<std::byte> out;
    for (int v : all) out.push_back(std::byte(static_cast<unsigned char>(v)));
    return out;
  };
  const std::vector<std::byte> expected =
      Bytes({0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255});
  const std::vector<std::byte> stored[] = {
      tga(2, 32, 8, {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255}),  // bottom-left
      tga(2, 24, 0x20, {255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0}),                   // top-left, 24 bits
      tga(10, 32, 8, {0x01, 0, 0, 255, 255, 0, 255, 0, 255, 0x00, 255, 0, 0, 255, 0x80, 255, 255, 255, 255}),
      tga(10, 24, 0x20, {0x81, 255, 0, 0, 0x81, 255, 255, 255}),  // runs of one colour
  };
  // The last is a run of blue and one of white from the top: blue, blue / white, white.
  const std::vector<std::byte> runs = Bytes({255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255});
  for (std::size_t i = 0; i < 4; ++i) {
    auto pixels = ReadTgaPixels(stored[i]);
    ASSERT_TRUE(pixels) << i << ": " << pixels.error().Text();
    EXPECT_EQ(pixels->width, 2);
    EXPECT_EQ(pixels->bgra, i < 3 ? expected : runs) << i;
  }
  // Runs past the pixels, or pixels past the end, are refused.
  EXPECT_FALSE(ReadTgaPixels(tga(10, 24, 0, {0x84, 1, 2, 3})));
  EXPECT_FALSE(ReadTgaPixels(tga(10, 24, 0, {0x01, 1, 2, 3})));
  // A run-length image stating 65535 x 65535 pixels in a few bytes is refused
  // before its pixels are made.
  std::vector<std::byte> huge = tga(10, 24, 0, {0xFF, 1, 2, 3, 0xFF, 1, 2, 3});
  huge[12] = huge[13] = huge[14] = huge[15] = std::byte{0xFF};
  auto refused = ReadTgaPixels(huge);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().Text().find("run past its end"), std::string::npos) << refused.error().Text();
}

int RunShell(const std::string& command) {
  const int status = std::system(command.c_str());
  return (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
}

// The sample world's HAK, built once by the real programs.
class SampleSheet : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    root_ = new test::TempFolder{"sheet"};
    const fs::path root = root_->Path();
    for (const char* sub : {"config/kestrel-nwn", "home", "out", "tmp", "bin"}) fs::create_directories(root / sub);
    ASSERT_EQ(RunShell(std::string(test::ShellQuoted(KN_SAMPLE_TOOL)) + " " + test::ShellQuoted((root / "world").string()) +
                       " > /dev/null"),
              0);
    fs::copy_file(KN_EXECUTABLE, root / "bin/kestrel-nwn");
    fs::copy_file(root / "world/placeables.2da", root / "bin/placeables.2da");
    std::ofstream(root / "config/kestrel-nwn/settings.ini")
        << "ds_path=" << (root / "world").string() << "/\nhak_path=" << (root / "out").string() << "/\ncur_path=\n";
    const std::string build = "cd " + test::ShellQuoted((root).string()) + " && yes | XDG_CONFIG_HOME=" +
                              test::ShellQuoted((root / "config").string()) + " HOME=" + test::ShellQuoted((root / "home").string()) +
                              " TMPDIR=" + test::ShellQuoted((root / "tmp").string()) + " " +
                              test::ShellQuoted((root / "bin/kestrel-nwn").string()) + " " +
                              test::ShellQuoted((root / "world/sample.knw").string()) + " > stdout 2> stderr";
    ASSERT_EQ(RunShell(build), 0) << test::ReadText(root / "stderr");
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }
  static fs::path Hak() { return root_->Path() / "out/SampleWorld.hak"; }

  static test::TempFolder* root_;
};
test::TempFolder* SampleSheet::root_ = nullptr;

// Drawn at the minimaps' size without the walkmesh, each tile's square is
// its minimap in the HAK: the same rasterizer on the same geometry and
// texels (read back from the model text and the TGAs here), so nearly every
// pixel the minimap covers matches.
TEST_F(SampleSheet, EachTileIsDrawnAsItsMinimap) {
  const fs::path haks[] = {Hak()};
  std::vector<SheetPlace> places;
  SheetOptions options;
  options.tileSide = kMinimapSide;
  options.walkmeshOverlay = false;
  auto sheet = DrawContactSheet(haks, {}, options, &places);
  ASSERT_TRUE(sheet) << sheet.error().Text();
  ASSERT_EQ(places.size(), 10u);  // every tile of the .set

  auto erf = ErfFile::Open(Hak());
  ASSERT_TRUE(erf);
  for (const SheetPlace& place : places) {
    SCOPED_TRACE(place.model);
    const ErfEntry* entry = nullptr;
    for (const ErfEntry& e : erf->Index().entries)
      if (e.type == 3 && e.resRef == MinimapName(place.model)) entry = &e;
    ASSERT_NE(entry, nullptr);
    auto bytes = erf->Read(*entry);
    ASSERT_TRUE(bytes);
    auto minimap = ReadTgaPixels(*bytes);
    ASSERT_TRUE(minimap);
    int covered = 0, matching = 0;
    for (int y = 0; y < kMinimapSide; ++y) {
      for (int x = 0; x < kMinimapSide; ++x) {
        // The TGA's bottom row first; the sheet's rows from the top.
        const std::byte* m = minimap->bgra.data() + ((kMinimapSide - 1 - y) * kMinimapSide + x) * 4;
        const Rgba8 want{std::to_integer<std::uint8_t>(m[2]), std::to_integer<std::uint8_t>(m[1]),
                         std::to_integer<std::uint8_t>(m[0]), 255};
        if (want == Rgba8{0, 0, 0, 255}) continue;  // nothing there: the sheet shows its ground
        ++covered;
        const Rgba8 got = sheet->At(place.x + x, place.y + y);
        matching += std::abs(got.r - want.r) <= 16 && std::abs(got.g - want.g) <= 16 && std::abs(got.b - want.b) <= 16;
      }
    }
    EXPECT_GT(covered, kMinimapSide * kMinimapSide / 2);
    EXPECT_GE(matching * 10, covered * 9) << matching << " of " << covered;
  }
}

// At the usual size: the walkmesh tints each tile, the name stands under it,
// a tile with a finding gets a frame in the finding's colour, and a group's
// tiles keep their places (the bottom-left one under the top-left one).
TEST_F(SampleSheet, MarksFindingsAndLaysGroupsOut) {
  const fs::path haks[] = {Hak()};
  auto report = CheckHaks(haks);
  ASSERT_TRUE(report);
  std::vector<Finding> findings = report->findings;
  findings.push_back({Severity::Error, "model-test", "smp01_0_0.mdl", "found by the test"});
  std::vector<SheetPlace> places, plain;
  auto sheet = DrawContactSheet(haks, findings, {}, &places);
  ASSERT_TRUE(sheet) << sheet.error().Text();
  SheetOptions untinted;
  untinted.walkmeshOverlay = false;
  auto bare = DrawContactSheet(haks, findings, untinted, &plain);
  ASSERT_TRUE(bare);
  ASSERT_EQ(places.size(), 10u);
  ASSERT_EQ(plain.size(), places.size());
  const int side = places[0].side;
  EXPECT_EQ(side, 96);

  int tinted = 0;
  for (std::size_t i = 0; i < places.size(); ++i) {
    const SheetPlace& p = places[i];
    SCOPED_TRACE(p.model);
    // The centre differs where the walkmesh lies over it (every sample cell is painted).
    tinted += sheet->At(p.x + side / 2, p.y + side / 2) != bare->At(p.x + side / 2, p.y + side / 2);
    // The name's first letter has ink in its line under the square.
    int ink = 0;
    for (int y = 0; y < kGlyphHeight; ++y)
      for (int x = 0; x < kGlyphWidth; ++x) ink += sheet->At(p.x + x, p.y + side + 2 + y).r > 200;
    EXPECT_GT(ink, 5);
    const bool marked = p.model == "smp01_0_0";
    EXPECT_EQ(sheet->At(p.x, p.y + side / 2) == (Rgba8{235, 40, 40, 255}), marked);
  }
  EXPECT_GE(tinted, 8);

  // A group of 2 x 2 (the sample's court): its four cells in a square, cell
  // 0 bottom-left, cell 2 above it.
  const auto at = [&](const std::string& model) {
    for (const SheetPlace& p : places)
      if (p.model == model) return p;
    ADD_FAILURE() << model;
    return SheetPlace{};
  };
  const SheetPlace c0 = at("smp01_5_0"), c1 = at("smp01_5_1"), c2 = at("smp01_5_2");
  EXPECT_EQ(c0.x, c2.x);
  EXPECT_GT(c0.y, c2.y);
  EXPECT_EQ(c0.y, c1.y);
  EXPECT_GT(c1.x, c0.x);

  // Written and read back as a PNG, it is the same picture.
  auto png = EncodePng(*sheet);
  ASSERT_TRUE(png);
  auto back = DecodePng(*png);
  ASSERT_TRUE(back);
  EXPECT_TRUE(std::equal(sheet->Pixels().begin(), sheet->Pixels().end(), back->Pixels().begin()));
}

TEST(ContactSheet, AnArchiveWithoutATilesetIsRefused) {
  test::TempFolder folder{"sheetnoset"};
  ASSERT_TRUE(folder);
  const fs::path missing[] = {folder / "none.hak"};
  EXPECT_FALSE(DrawContactSheet(missing, {}));
}

// A .set of many large groups would make a sheet of billions of pixels: it
// is refused, saying how large it would be, instead of being made.
TEST(ContactSheet, ASheetTooLargeToMakeIsRefused) {
  std::string set = "[GENERAL]\r\nName=big\r\n[GROUPS]\r\nCount=2000\r\n";
  for (int g = 0; g < 2000; ++g) set += "[GROUP" + std::to_string(g) + "]\r\nName=g\r\nRows=64\r\nColumns=64\r\n";
  // One resource, big.set, in a HAK: header, key list, resource list, data.
  std::vector<std::byte> hak(160 + 24 + 8);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) hak[at + static_cast<std::size_t>(k)] = std::byte(static_cast<unsigned char>(v >> (8 * k)));
  };
  const std::string head = "HAK V1.0";
  for (std::size_t k = 0; k < head.size(); ++k) hak[k] = std::byte(static_cast<unsigned char>(head[k]));
  put32(16, 1);    // entries
  put32(24, 160);  // key list
  put32(28, 184);  // resource list
  for (std::size_t k = 0; k < 3; ++k) hak[160 + k] = std::byte(static_cast<unsigned char>("big"[k]));
  hak[160 + 20] = std::byte{2013 & 0xFF};
  hak[160 + 21] = std::byte{2013 >> 8};
  put32(184, 192);
  put32(188, static_cast<std::uint32_t>(set.size()));
  for (char c : set) hak.push_back(std::byte(static_cast<unsigned char>(c)));
  test::TempFolder folder{"sheetbig"};
  ASSERT_TRUE(folder);
  ASSERT_TRUE(WriteFileAtomically(folder / "big.hak", hak));
  const fs::path haks[] = {folder / "big.hak"};
  auto sheet = DrawContactSheet(haks, {});
  ASSERT_FALSE(sheet);
  EXPECT_NE(sheet.error().Text().find("more than it may be"), std::string::npos) << sheet.error().Text();
}

}  // namespace
}  // namespace kn
