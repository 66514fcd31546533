// The checks of a finished HAK: the sample world's HAK, built by the real
// programs, then packed again by our own HAK writer with one fault in it for
// each rule; the tool's output, its JSON and its exit codes.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "check/HakCheck.h"
#include "package/HakReader.h"
#include "package/BuiltHakCheck.h"
#include "package/HakWriter.h"
#include "platform/StagedFiles.h"
#include "support/FileText.h"
#include "support/TempFolder.h"
#include "support/TextLines.h"

namespace kn {
namespace {

namespace fs = std::filesystem;
using Resources = std::map<std::string, std::string>;  // "name.ext": bytes

int RunShell(const std::string& command) {
  const int status = std::system(command.c_str());
  return (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const fs::path& path) { return test::ShellQuoted(path.string()); }

// The sample world's HAK (kn-make-sample with the given options), built once
// for all tests by a batch build, and its resources.
struct Sample {
  test::TempFolder root{"hakcheck"};
  fs::path hak;
  Resources resources;

  explicit Sample(const std::string& options = "") {
    for (const char* sub : {"bin", "config/kestrel-nwn", "home", "out", "tmp"}) fs::create_directories(root / sub);
    if (RunShell(Quoted(KN_SAMPLE_TOOL) + " " + options + " " + Quoted(root / "world") + " > /dev/null") != 0) return;
    fs::copy_file(KN_EXECUTABLE, root / "bin/kestrel-nwn");
    fs::copy_file(root / "world/placeables.2da", root / "bin/placeables.2da");
    std::ofstream(root / "config/kestrel-nwn/settings.ini")
        << "ds_path=" << (root / "world").string() << "/\nhak_path=" << (root / "out").string() << "/\ncur_path=\n";
    const std::string command = "cd " + Quoted(root) + " && (yes || true) | XDG_CONFIG_HOME=" + Quoted(root / "config") +
                                " HOME=" + Quoted(root / "home") + " TMPDIR=" + Quoted(root / "tmp") + " " +
                                Quoted(root / "bin/kestrel-nwn") + " " + Quoted(root / "world/sample.knw") +
                                " > /dev/null 2>&1";
    if (RunShell(command) != 0) return;
    hak = root / "out/SampleWorld.hak";
    auto read = ReadHak(hak);
    if (!read) return;
    for (const HakResource& r : read->resources)
      resources[r.resRef + "." + std::string(HakExtension(r.type))] = std::string(read->Text(r));
  }
};

const Sample& TheSample() {
  static const Sample sample;
  return sample;
}

// A world with tiles that are chains of nodes from several texture sets, as
// the large world's are.
const Sample& TheChainSample() {
  static const Sample sample("--tiles 12 --nodes-per-tile 5 --texture-sets 3 --placeables 4");
  return sample;
}

// Packs the resources into a HAK at path with our own writer.
bool Pack(const Resources& resources, const fs::path& path) {
  test::TempFolder scratch("hakcheck-pack");
  auto files = StagedFiles::Create(scratch.Path());
  if (!files) return false;
  for (const auto& [name, bytes] : resources)
    if (!files->Write(name, std::string_view(bytes))) return false;
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool packed = PackHak(*files, fd).ok();
  ::close(fd);
  return packed;
}

std::vector<Finding> Check(const fs::path& path, const CheckOptions& options = {}) {
  const fs::path paths[] = {path};
  auto report = CheckHaks(paths, options);
  EXPECT_TRUE(report) << report.error().Text();
  return report ? report->findings : std::vector<Finding>{};
}

std::string Lines(const std::vector<Finding>& findings) {
  std::string text;
  for (const Finding& f : findings) text += FindingLine(f) + "\n";
  return text;
}

// Text edits of a resource.
void ReplaceFirst(std::string& text, std::string_view from, std::string_view to, std::size_t after = 0) {
  const std::size_t at = text.find(from, after);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to, std::size_t after = 0) {
  for (std::size_t at = text.find(from, after); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The same edit of the aabb node of a tile's model and of its .wok.
void EditWalkmesh(Resources& r, const std::string& model, const std::function<void(std::string&, std::size_t)>& edit) {
  for (const std::string ext : {".mdl", ".wok"}) {
    std::string& text = r[model + ext];
    const std::size_t at = text.find("node aabb");
    ASSERT_NE(at, std::string::npos) << model << ext;
    edit(text, at);
  }
}

// Sets the value of the first BYTE field labelled label whose value is from.
void SetGffByte(std::string& gff, std::string_view label, std::uint32_t from, std::uint32_t to) {
  auto u32 = [&](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, gff.data() + at, 4);
    return v;
  };
  const std::uint32_t fields = u32(16), fieldCount = u32(20), labels = u32(24), labelCount = u32(28);
  std::optional<std::uint32_t> wanted;
  for (std::uint32_t i = 0; i < labelCount && !wanted; ++i)
    if (std::string(gff.data() + labels + 16 * i, label.size()) == label && gff[labels + 16 * i + label.size()] == '\0')
      wanted = i;
  ASSERT_TRUE(wanted);
  for (std::uint32_t i = 0; i < fieldCount; ++i) {
    const std::size_t at = fields + 12 * i;
    if (u32(at) == 0 && u32(at + 4) == *wanted && u32(at + 8) == from) {
      std::memcpy(gff.data() + at + 8, &to, 4);
      return;
    }
  }
  FAIL() << "no " << label << " field of value " << from;
}

// The bytes of the first texture of a HAK's resources.
std::string AnyTexture(const Resources& r) {
  for (const auto& [name, bytes] : r)
    if (name.ends_with(".tga")) return bytes;
  return {};
}

struct Fault {
  const char* name;
  std::function<void(Resources&)> make;
  const char* rule;
  Severity severity;
  const char* resource;
  std::size_t count = 1;
};

class CraftedHak : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder);
    ASSERT_FALSE(TheSample().resources.empty()) << "the sample HAK was not built";
  }
  test::TempFolder folder{"hakcheck-case"};
};

TEST_F(CraftedHak, EachFaultGivesExactlyItsFinding) {
  const std::vector<Fault> faults = {
      {"LfSetFile", [](Resources& r) { ReplaceAll(r["smp01.set"], "\r\n", "\n"); }, "set-line-ends", Severity::Error,
       "smp01.set"},
      {"WrongTileCount", [](Resources& r) { ReplaceFirst(r["smp01.set"], "Count=    10", "Count=11"); }, "set-count",
       Severity::Error, "smp01.set"},
      {"UndeclaredTerrain",
       [](Resources& r) { ReplaceFirst(r["smp01.set"], "TopLeft=grass", "TopLeft=grasss", r["smp01.set"].find("[TILE3]")); },
       "set-undeclared", Severity::Error, "smp01.set"},
      {"BorderUnset", [](Resources& r) { ReplaceFirst(r["smp01.set"], "Border=grass", "Border="); }, "set-general",
       Severity::Error, "smp01.set"},
      {"FirstGroupTileMinusOne",
       [](Resources& r) { ReplaceFirst(r["smp01.set"], "Tile0=4", "Tile0=-1", r["smp01.set"].find("[GROUP1]")); },
       "set-group", Severity::Error, "smp01.set"},
      {"MissingModel", [](Resources& r) { r.erase("smp01_3_0.mdl"); }, "set-model", Severity::Error, "smp01.set"},
      {"MissingWalkmesh", [](Resources& r) { r.erase("smp01_3_0.wok"); }, "set-walkmesh", Severity::Error, "smp01.set"},
      {"SeventeenCharacterModel",
       [](Resources& r) { ReplaceFirst(r["smp01.set"], "Model=smp01_0_0\r\n", "Model=smp01_0_0_abcdefg\r\n"); },
       "resref-length", Severity::Error, "smp01.set"},
      {"BlankInATextureName", [](Resources& r) { r["odd name.tga"] = AnyTexture(r); }, "resref-chars",
       Severity::Error, "odd name.tga"},
      {"UpperCaseModelName",
       [](Resources& r) { ReplaceFirst(r["smp01.set"], "Model=smp01_0_0\r\n", "Model=SMP01_0_0\r\n"); }, "resref-case",
       Severity::Warning, "smp01.set"},
      {"WalkmeshOutsideTheSquare",
       [](Resources& r) { EditWalkmesh(r, "smp01_0_0", [](std::string& t, std::size_t at) { ReplaceAll(t, "-5.00000", "-5.50000", at); }); },
       "walkmesh-bounds", Severity::Error, "smp01_0_0.mdl"},
      {"HoleUnderGround",
       [](Resources& r) {
         EditWalkmesh(r, "smp01_0_0", [](std::string& t, std::size_t at) {
           const std::size_t faces = t.find("  faces ", at);
           const std::size_t end = t.find("\r\n", t.find("\r\n", faces) + 2);
           ASSERT_EQ(t[end - 2], ' ');
           t.replace(end - 1, 1, "0");  // the first face's material: none
         });
       },
       "walkmesh-hole", Severity::Warning, "smp01_0_0.mdl"},
      {"BadAabbTree",
       [](Resources& r) {
         EditWalkmesh(r, "smp01_0_0", [](std::string& t, std::size_t at) {
           const std::size_t line = t.find("  aabb", at);
           const std::size_t end = t.find("\r\n", line);
           ASSERT_EQ(t.substr(end - 3, 3), " -1");
           t.replace(end - 2, 2, "0");  // the root becomes a leaf
         });
       },
       "walkmesh-aabb", Severity::Error, "smp01_0_0.mdl"},
      {"WokDiffersFromAabbNode",
       [](Resources& r) {
         std::string& t = r["smp01_0_0.wok"];
         const std::size_t faces = t.find("  faces ");
         const std::size_t end = t.find("\r\n", t.find("\r\n", faces) + 2);
         t[end - 1] = t[end - 1] == '4' ? '5' : '4';
       },
       "walkmesh-wok", Severity::Error, "smp01_0_0.wok"},
      {"SeamOfAGroup",
       [](Resources& r) {
         EditWalkmesh(r, "smp01_4_1", [](std::string& t, std::size_t at) { ReplaceAll(t, " 0.00000", " 0.50000", at); });
       },
       "seam-walkmesh", Severity::Warning, "smp01.set"},
      {"GroundSeamOfAGroup",
       [](Resources& r) {
         std::string& t = r["smp01_4_1.mdl"];
         const std::size_t aabb = t.find("node aabb");
         std::string head = t.substr(0, aabb);
         ReplaceAll(head, " 0.000000\r\n", " 0.500000\r\n");
         t = head + t.substr(aabb);
       },
       "seam-ground", Severity::Warning, "smp01.set"},
      {"NotATileModel",
       [](Resources& r) { ReplaceFirst(r["smp01_0_0.mdl"], "classification tile", "classification character"); },
       "model-classification", Severity::Error, "smp01_0_0.mdl"},
      {"ModelCutShort",
       [](Resources& r) {
         std::string& t = r["smp01_i0.mdl"];
         t.resize(t.find("endmodelgeom"));
       },
       "model-parse", Severity::Error, "smp01_i0.mdl"},
      {"MissingBitmap",
       [](Resources& r) { ReplaceFirst(r["smp01_i0.mdl"], "bitmap barrel-band", "bitmap barrel_bandx"); }, "model-bitmap",
       Severity::Error, "smp01_i0.mdl"},
      {"NonSquareTexture", [](Resources& r) { r["grs01_grass_raw.tga"][14] = 4; }, "texture-size", Severity::Warning,
       "grs01_grass_raw.tga"},
      {"NoTgaHeader", [](Resources& r) { r["grs01_grass_raw.tga"][2] = 5; }, "texture-header", Severity::Error,
       "grs01_grass_raw.tga"},
      {"PaintFolderId3", [](Resources& r) { SetGffByte(r["smp01palstd.itp"], "ID", 2, 3); }, "palette-paint-id",
       Severity::Error, "smp01palstd.itp"},
      {"MissingPalette", [](Resources& r) { r.erase("smp01palstd.itp"); }, "palette-missing", Severity::Error, "smp01.set"},
      {"PlaceableWalkmeshCutShort",
       [](Resources& r) {
         std::string& t = r["smp01_i0.pwk"];
         t.resize(t.rfind("endnode"));
       },
       "pwk-parse", Severity::Error, "smp01_i0.pwk"},
      {"PlaceableWalkmeshWithoutModel",
       [](Resources& r) {
         r["smp01_i7.pwk"] = r["smp01_i0.pwk"];
       },
       "pwk-model", Severity::Error, "smp01_i7.pwk"},
      {"NoCrosserSection", [](Resources& r) { ReplaceFirst(r["smp01.set"], "[CROSSER TYPES]\r\nCount=0\r\n", ""); },
       "set-section", Severity::Error, "smp01.set"},
      {"DoorWithoutItsSection", [](Resources& r) { ReplaceFirst(r["smp01.set"], "Doors=0", "Doors=1"); }, "set-doors",
       Severity::Error, "smp01.set"},
      {"HeightsWithoutHeightTransition",
       [](Resources& r) { ReplaceFirst(r["smp01.set"], "HasHeightTransition=1", "HasHeightTransition=0"); }, "set-height",
       Severity::Warning, "smp01.set"},
      {"ParentThatIsNoNode",
       [](Resources& r) { ReplaceFirst(r["smp01_i0.mdl"], "  parent smp01_i0\r\n", "  parent nowhere\r\n"); },
       "model-tree", Severity::Error, "smp01_i0.mdl"},
      {"FaceOutsideItsVertices",
       [](Resources& r) {
         std::string& t = r["smp01_i0.mdl"];
         const std::size_t faces = t.find("  faces ");
         const std::size_t line = t.find("\r\n", faces) + 2;
         t.replace(line, t.find(' ', t.find_first_not_of(' ', line)) - line, "    999");
       },
       "model-mesh", Severity::Error, "smp01_i0.mdl"},
      {"MeshOverTheFaceLimit",
       [](Resources& r) {
         std::string node = "node trimesh big\r\n  parent smp01_i0\r\n  bitmap NULL\r\n  verts 3\r\n    0 0 0\r\n    1 0 0\r\n"
                            "    0 1 0\r\n  faces 10923\r\n";
         for (int f = 0; f < 10923; ++f) node += "    0 1 2 1 0 0 0 1\r\n";
         ReplaceFirst(r["smp01_i0.mdl"], "endmodelgeom", node + "endnode\r\nendmodelgeom");
       },
       "model-face-limit", Severity::Error, "smp01_i0.mdl"},
      {"WalkmeshMaterialBeyond17",
       [](Resources& r) {
         EditWalkmesh(r, "smp01_0_0", [](std::string& t, std::size_t at) {
           const std::size_t faces = t.find("  faces ", at);
           const std::size_t end = t.find("\r\n", t.find("\r\n", faces) + 2);
           const std::size_t word = t.rfind(' ', end) + 1;
           t.replace(word, end - word, "18");
         });
       },
       "walkmesh-material", Severity::Error, "smp01_0_0.mdl"},
      {"SquareNeitherWalkedNorSeen",
       [](Resources& r) {
         EditWalkmesh(r, "smp01_0_0", [](std::string& t, std::size_t at) {
           const std::size_t faces = t.find("  faces ", at);
           const std::size_t end = t.find("\r\n", t.find("\r\n", faces) + 2);
           const std::size_t word = t.rfind(' ', end) + 1;
           t.replace(word, end - word, "0");
         });
         std::string& model = r["smp01_0_0.mdl"];
         const std::size_t aabb = model.find("node aabb");
         std::string head = model.substr(0, aabb);
         ReplaceAll(head, "  bitmap ", "  render 0\r\n  bitmap ");
         model = head + model.substr(aabb);
       },
       "walkmesh-coverage", Severity::Warning, "smp01_0_0.mdl"},
      {"PaletteOfAnotherTileset", [](Resources& r) { ReplaceFirst(r["smp01pal.itp"], "smp01", "smp02"); },
       "palette-tileset", Severity::Error, "smp01pal.itp"},
      {"PaletteEntryOfNoTile", [](Resources& r) { ReplaceFirst(r["smp01palstd.itp"], "smp01_3_0", "smp01_9_0"); },
       "palette-resref", Severity::Error, "smp01palstd.itp"},
      {"TwoDaOfAnotherVersion", [](Resources& r) { ReplaceFirst(r["placeables.2da"], "2DA V2.0", "2DA V2.1"); },
       "twoda-parse", Severity::Error, "placeables.2da"},
      {"SecondTilesetWithLfLines",
       [](Resources& r) {
         std::string set = r["smp01.set"];
         ReplaceFirst(set, "Name=smp01", "Name=smp02");
         ReplaceAll(set, "\r\n", "\n");
         r["smp02.set"] = set;
         r["smp02palstd.itp"] = r["smp01palstd.itp"];
         std::string palette = r["smp01pal.itp"];
         ReplaceFirst(palette, "smp01", "smp02");
         r["smp02pal.itp"] = palette;
       },
       "set-line-ends", Severity::Error, "smp02.set"},
      {"TwoDaRowWithoutModel",
       [](Resources& r) { r["placeables.2da"] += "8 \"_Ghost\" **** smp01_i9 **** **** **** **** 18 1 0 ****\r\n"; },
       "twoda-model", Severity::Error, "placeables.2da"},
      {"TwoDaWithoutModelColumn", [](Resources& r) { ReplaceFirst(r["placeables.2da"], "ModelName", "Model"); },
       "twoda-columns", Severity::Error, "placeables.2da"},
  };

  const fs::path baselinePath = folder / "baseline.hak";
  ASSERT_TRUE(Pack(TheSample().resources, baselinePath));
  const std::vector<Finding> baseline = Check(baselinePath);
  // A finding of the baseline's, also when another resource (a second .set) has it.
  auto key = [](const Finding& f) { return std::string(SeverityName(f.severity)) + " " + f.rule + ": " + f.message; };
  const std::set<std::string> known = [&] {
    std::set<std::string> lines;
    for (const Finding& f : baseline) lines.insert(key(f));
    return lines;
  }();

  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    Resources resources = TheSample().resources;
    fault.make(resources);
    if (::testing::Test::HasFatalFailure()) return;
    const fs::path path = folder / (std::string(fault.name) + ".hak");
    ASSERT_TRUE(Pack(resources, path));
    std::vector<Finding> added;
    for (const Finding& f : Check(path))
      if (!known.count(key(f))) added.push_back(f);
    ASSERT_EQ(added.size(), fault.count) << Lines(added);
    for (const Finding& f : added) {
      EXPECT_EQ(f.rule, fault.rule) << FindingLine(f);
      EXPECT_EQ(f.severity, fault.severity) << FindingLine(f);
      EXPECT_EQ(f.resource, fault.resource) << FindingLine(f);
    }
  }
}

// The coverage of a tile's square is measured cell by cell: some of the
// walkmesh's faces made unwalkable (every third, then all but the first
// two) leave holes under the visible ground whose area is told to the
// hundredth of a square metre, and a square the ground does not cover
// either is told as uncovered.
TEST_F(CraftedHak, CoverageIsMeasuredToTheCell) {
  struct Case {
    const char* name;
    std::function<bool(std::size_t)> unwalkable;  // by the face's index
    bool hidden;                                   // the visible meshes not rendered
    std::string expected;                          // the walkmesh-hole and -coverage lines
  };
  auto hole = [](std::string area) {
    return "warning walkmesh-hole smp01_0_0.mdl: " + area +
           " m² of visible ground has no walkmesh under it; creatures there fly up or stop\n";
  };
  const std::vector<Case> cases = {
      {"EveryThird", [](std::size_t f) { return f % 3 == 0; }, false, hole("36.90")},
      {"AllButTwo", [](std::size_t f) { return f >= 2; }, false, hole("75.00")},
      {"AllButTwoHidden", [](std::size_t f) { return f >= 2; }, true,
       "warning walkmesh-coverage smp01_0_0.mdl: the walkmesh leaves 75.00 m² of the 100 m² square "
       "uncovered\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Resources resources = TheSample().resources;
    EditWalkmesh(resources, "smp01_0_0", [&](std::string& t, std::size_t at) {
      std::size_t line = t.find("\r\n", t.find("  faces ", at)) + 2;
      for (std::size_t f = 0; t.compare(line, 4, "    ") == 0; ++f) {
        const std::size_t end = t.find("\r\n", line);
        if (c.unwalkable(f)) {
          const std::size_t word = t.rfind(' ', end) + 1;
          t.replace(word, end - word, "0");
        }
        line = t.find("\r\n", line) + 2;
      }
    });
    if (c.hidden) {
      std::string& model = resources["smp01_0_0.mdl"];
      const std::size_t aabb = model.find("node aabb");
      std::string head = model.substr(0, aabb);
      ReplaceAll(head, "  bitmap ", "  render 0\r\n  bitmap ");
      model = head + model.substr(aabb);
    }
    const fs::path path = folder / (std::string(c.name) + ".hak");
    ASSERT_TRUE(Pack(resources, path));
    std::string lines;
    for (const Finding& f : Check(path))
      if (f.rule == "walkmesh-coverage" || f.rule == "walkmesh-hole") lines += FindingLine(f) + "\n";
    EXPECT_EQ(lines, c.expected);
  }
}

// The sample worlds' HAKs as the build wrote them have no error at all, as
// kn-hak-check reads them (the placeable textures' hyphens, as the archives
// name them, are a warning).
TEST_F(CraftedHak, TheSampleHaksHaveNoError) {
  for (const Sample* sample : {&TheSample(), &TheChainSample()}) {
    ASSERT_FALSE(sample->resources.empty());
    bool hyphens = false;
    for (const Finding& f : Check(sample->hak)) {
      EXPECT_NE(f.severity, Severity::Error) << FindingLine(f);
      hyphens = hyphens || f.rule == "resref-chars";
    }
    EXPECT_TRUE(hyphens) << "the placeable textures' hyphens are told";
  }
}

// A duplicate key cannot come from our writer (it packs each file once): the
// key of smp01.ini is renamed in the packed bytes to that of placeables.2da.
TEST_F(CraftedHak, TwoKeysOfOneNameAreADuplicate) {
  const fs::path path = folder / "duplicate.hak";
  ASSERT_TRUE(Pack(TheSample().resources, path));
  auto hak = ReadHak(path);
  ASSERT_TRUE(hak);
  std::string bytes = test::ReadText(path);
  std::uint32_t keys;
  std::memcpy(&keys, bytes.data() + 24, 4);
  for (std::size_t i = 0; i < hak->resources.size(); ++i) {
    if (hak->resources[i].resRef != "smp01" || hak->resources[i].type != 7) continue;
    const std::size_t at = keys + 24 * i;
    std::memset(bytes.data() + at, 0, 16);
    std::memcpy(bytes.data() + at, "placeables", 10);
    const std::uint16_t type = 2017;
    std::memcpy(bytes.data() + at + 20, &type, 2);
  }
  std::ofstream(path, std::ios::binary) << bytes;
  std::vector<Finding> duplicates;
  for (const Finding& f : Check(path))
    if (f.rule == "erf-duplicate") duplicates.push_back(f);
  ASSERT_EQ(duplicates.size(), 1u) << Lines(Check(path));
  EXPECT_EQ(duplicates[0].resource, "placeables.2da");
}

TEST_F(CraftedHak, BaseListAndOtherHaksMeetReferences) {
  Resources withoutModel = TheSample().resources;
  const std::string model = withoutModel["smp01_3_0.mdl"];
  withoutModel.erase("smp01_3_0.mdl");
  const fs::path main = folder / "main.hak", extra = folder / "extra.hak";
  ASSERT_TRUE(Pack(withoutModel, main));
  ASSERT_TRUE(Pack({{"smp01_3_0.mdl", model}}, extra));
  auto rules = [](const std::vector<Finding>& findings) {
    std::set<std::string> out;
    for (const Finding& f : findings) out.insert(f.rule);
    return out;
  };
  EXPECT_TRUE(rules(Check(main)).count("set-model"));
  CheckOptions base;
  base.baseResources = ParseBaseList("# base game\r\nsmp01_3_0.mdl\r\n\r\n");
  EXPECT_FALSE(rules(Check(main, base)).count("set-model"));
  const fs::path both[] = {main, extra};
  auto report = CheckHaks(both);
  ASSERT_TRUE(report);
  EXPECT_FALSE(rules(report->findings).count("set-model"));
  // With two archives a finding names the archive of its resource.
  for (const Finding& f : report->findings)
    EXPECT_TRUE(f.resource.starts_with("main.hak:") || f.resource.starts_with("extra.hak:")) << FindingLine(f);
}

// --- the tool -------------------------------------------------------------------

// A small JSON reader for the tool's output.
struct Json {
  std::variant<std::nullptr_t, bool, double, std::string, std::vector<Json>, std::map<std::string, Json>> value;
  const Json& operator[](const std::string& key) const { return std::get<std::map<std::string, Json>>(value).at(key); }
  const std::vector<Json>& Array() const { return std::get<std::vector<Json>>(value); }
  const std::string& Text() const { return std::get<std::string>(value); }
  double Number() const { return std::get<double>(value); }
};

class JsonReader {
public:
  explicit JsonReader(std::string_view text) : text_(text) {}
  std::optional<Json> Document() {
    auto v = Value();
    Blanks();
    if (!v || at_ != text_.size()) return std::nullopt;
    return v;
  }

private:
  void Blanks() {
    while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_])) ++at_;
  }
  bool Take(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (at_ < text_.size() && text_[at_] != '"') {
      char c = text_[at_++];
      if (c == '\\') {
        if (at_ >= text_.size()) return std::nullopt;
        char e = text_[at_++];
        if (e == 'u') {
          if (at_ + 4 > text_.size()) return std::nullopt;
          out += static_cast<char>(std::stoi(std::string(text_.substr(at_, 4)), nullptr, 16));
          at_ += 4;
        } else {
          out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        }
      } else {
        out += c;
      }
    }
    if (!Take('"')) return std::nullopt;
    return out;
  }
  std::optional<Json> Value() {
    Blanks();
    if (at_ >= text_.size()) return std::nullopt;
    const char c = text_[at_];
    if (c == '"') {
      auto s = String();
      if (!s) return std::nullopt;
      return Json{*s};
    }
    if (c == '[') {
      ++at_;
      std::vector<Json> items;
      if (Take(']')) return Json{items};
      do {
        auto v = Value();
        if (!v) return std::nullopt;
        items.push_back(*v);
      } while (Take(','));
      if (!Take(']')) return std::nullopt;
      return Json{items};
    }
    if (c == '{') {
      ++at_;
      std::map<std::string, Json> members;
      if (Take('}')) return Json{members};
      do {
        Blanks();
        auto key = String();
        if (!key || !Take(':')) return std::nullopt;
        auto v = Value();
        if (!v) return std::nullopt;
        members.emplace(*key, *v);
      } while (Take(','));
      if (!Take('}')) return std::nullopt;
      return Json{members};
    }
    std::size_t end = at_;
    while (end < text_.size() && std::strchr("+-0123456789.eE", text_[end])) ++end;
    if (end == at_) return std::nullopt;
    const double number = std::stod(std::string(text_.substr(at_, end - at_)));
    at_ = end;
    return Json{number};
  }
  std::string_view text_;
  std::size_t at_ = 0;
};

struct ToolRun {
  int code = -1;
  std::string out, err;
};

ToolRun Tool(const std::string& arguments, const fs::path& folder) {
  ToolRun run;
  run.code = RunShell(Quoted(KN_HAK_CHECK_TOOL) + " " + arguments + " > " + Quoted(folder / "out") + " 2> " +
                      Quoted(folder / "err"));
  run.out = test::ReadText(folder / "out");
  run.err = test::ReadText(folder / "err");
  return run;
}

TEST_F(CraftedHak, ToolPrintsSortedLinesAndJsonThatParsesBack) {
  Resources resources = TheSample().resources;
  ReplaceAll(resources["smp01.set"], "\r\n", "\n");
  resources["grs01_grass_raw.tga"][14] = 4;
  const fs::path path = folder / "faults.hak";
  ASSERT_TRUE(Pack(resources, path));
  const std::vector<Finding> findings = Check(path);

  const ToolRun text = Tool(Quoted(path), folder);
  EXPECT_EQ(text.code, 1) << text.err;
  EXPECT_EQ(text.out.substr(0, text.out.rfind("kn-hak-check: ")), Lines(findings));
  EXPECT_NE(text.out.find("error set-line-ends smp01.set: "), std::string::npos);
  // Errors first, then warnings; the same order on every run.
  EXPECT_LT(text.out.find("error set-line-ends"), text.out.find("warning texture-size"));
  EXPECT_EQ(Tool(Quoted(path), folder).out, text.out);

  const ToolRun json = Tool("--json " + Quoted(path), folder);
  EXPECT_EQ(json.code, 1);
  auto doc = JsonReader(json.out).Document();
  ASSERT_TRUE(doc) << json.out;
  const auto& items = (*doc)["findings"].Array();
  ASSERT_EQ(items.size(), findings.size());
  std::size_t errors = 0, warnings = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i]["severity"].Text(), SeverityName(findings[i].severity));
    EXPECT_EQ(items[i]["rule"].Text(), findings[i].rule);
    EXPECT_EQ(items[i]["resource"].Text(), findings[i].resource);
    EXPECT_EQ(items[i]["message"].Text(), findings[i].message);
    errors += findings[i].severity == Severity::Error;
    warnings += findings[i].severity == Severity::Warning;
  }
  EXPECT_EQ((*doc)["errors"].Number(), static_cast<double>(errors));
  EXPECT_EQ((*doc)["warnings"].Number(), static_cast<double>(warnings));
  EXPECT_EQ((*doc)["files"].Array().at(0).Text(), path.string());
}

TEST_F(CraftedHak, ExitCodesSayWhetherThereAreErrorsOrTheFileCannotBeRead) {
  const fs::path warningsOnly = folder / "warnings.hak";
  std::string texture = TheSample().resources.at("grs01_grass_raw.tga");
  texture[14] = 4;
  ASSERT_TRUE(Pack({{"tex.tga", texture}}, warningsOnly));
  const ToolRun warned = Tool(Quoted(warningsOnly), folder);
  EXPECT_EQ(warned.code, 0) << warned.out;
  EXPECT_EQ(warned.out,
            "warning texture-size tex.tga: 8 x 4 pixels; textures should be square powers of two\n"
            "kn-hak-check: 0 errors, 1 warning, 0 notes in 1 resource\n");

  std::ofstream(folder / "not.hak") << "not an archive at all, but long enough to hold a header of one: "
                                    << std::string(200, 'x');
  const ToolRun notErf = Tool(Quoted(folder / "not.hak"), folder);
  EXPECT_EQ(notErf.code, 2);
  EXPECT_NE(notErf.err.find("not.hak"), std::string::npos) << notErf.err;
  EXPECT_EQ(Tool(Quoted(folder / "missing.hak"), folder).code, 2);
  EXPECT_EQ(Tool("", folder).code, 2);
  EXPECT_EQ(Tool("--help", folder).code, 0);
}

}  // namespace
}  // namespace kn
