// The HAK of a sample world with climbing chains of nodes, read back as an
// NWN tileset maker reads it: walkmeshes inside their tiles, corner heights
// that agree with the ground, faces that face out.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "package/HakReader.h"
#include "support/FileText.h"
#include "support/TempFolder.h"
#include "support/TextLines.h"

namespace kn {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kMdl = 2002, kWok = 2016, kSet = 2013, kPwk = 2053;

int RunShell(const std::string& command) {
  const int status = std::system(command.c_str());
  return (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
}

using Point = std::array<double, 3>;

struct Mesh {
  std::string kind, name;  // "trimesh", "aabb", ...
  std::vector<Point> verts;
  std::vector<std::array<int, 3>> faces;
  std::vector<int> materials;  // the last value of each face line
};

// The meshes of an ASCII model or walkmesh, in order.
std::vector<Mesh> Meshes(const std::string& text) {
  std::vector<Mesh> meshes;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "node") {
      Mesh m;
      words >> m.kind >> m.name;
      meshes.push_back(m);
    } else if ((key == "verts" || key == "faces") && !meshes.empty()) {
      int count = 0;
      words >> count;
      for (int i = 0; i < count && std::getline(in, line); ++i) {
        std::istringstream values(line);
        if (key == "verts") {
          Point p{};
          values >> p[0] >> p[1] >> p[2];
          meshes.back().verts.push_back(p);
        } else {
          std::array<int, 8> f{};
          for (int& v : f) values >> v;
          meshes.back().faces.push_back({f[0], f[1], f[2]});
          meshes.back().materials.push_back(f[7]);
        }
      }
    }
  }
  return meshes;
}

Point Normal(const Mesh& m, const std::array<int, 3>& f) {
  const Point& a = m.verts[static_cast<std::size_t>(f[0])];
  const Point& b = m.verts[static_cast<std::size_t>(f[1])];
  const Point& c = m.verts[static_cast<std::size_t>(f[2])];
  const Point u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

// The [TILEn] sections of a tileset file as key=value maps.
std::vector<std::map<std::string, std::string>> TileSections(const std::string& set) {
  std::vector<std::map<std::string, std::string>> tiles;
  std::istringstream in(set);
  std::string line;
  bool inTile = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      // "[TILE<n>]", not "[TILES]".
      inTile = line.rfind("[TILE", 0) == 0 && line.size() > 6 && line[5] >= '0' && line[5] <= '9';
      if (inTile) tiles.emplace_back();
      continue;
    }
    const auto eq = line.find('=');
    if (inTile && eq != std::string::npos) tiles.back()[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return tiles;
}

// A world of the six hand-made tiles and six chains of twelve nodes, which
// climb 4 units with every ramp, built in batch mode once for all the tests.
class SampleHak : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    root = new test::TempFolder("samplehak");
    const fs::path r = root->Path();
    for (const char* sub : {"bin", "config/kestrel-nwn", "home", "out", "tmp"}) fs::create_directories(r / sub);
    ASSERT_EQ(RunShell(test::ShellQuoted(KN_SAMPLE_TOOL) + " --tiles 12 --nodes-per-tile 12 " +
                       test::ShellQuoted(r / "world") + " > /dev/null"),
              0);
    fs::copy_file(KN_EXECUTABLE, r / "bin/kestrel-nwn");
    fs::copy_file(r / "world/placeables.2da", r / "bin/placeables.2da");
    std::ofstream(r / "config/kestrel-nwn/settings.ini")
        << "ds_path=" << (r / "world").string() << "/\nhak_path=" << (r / "out").string() << "/\ncur_path=\n";
    ASSERT_EQ(RunShell("cd " + test::ShellQuoted(r) + " && echo y | XDG_CONFIG_HOME=" + test::ShellQuoted(r / "config") +
                       " HOME=" + test::ShellQuoted(r / "home") + " TMPDIR=" + test::ShellQuoted(r / "tmp") + " " +
                       test::ShellQuoted(r / "bin/kestrel-nwn") + " " + test::ShellQuoted(r / "world/sample.knw") +
                       " > stdout 2> stderr"),
              0)
        << test::ReadText(r / "stderr");
    auto read = ReadHak(r / "out/SampleWorld.hak");
    ASSERT_TRUE(read) << read.error().Text();
    hak = new Hak(std::move(*read));
  }
  static void TearDownTestSuite() {
    delete hak;
    hak = nullptr;
    delete root;
    root = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(hak) << "the sample HAK was not built"; }

  static std::string Text(const HakResource& r) { return std::string(hak->Text(r)); }

  static test::TempFolder* root;
  static Hak* hak;
};

test::TempFolder* SampleHak::root = nullptr;
Hak* SampleHak::hak = nullptr;

TEST_F(SampleHak, EveryWalkmeshVertexLiesInItsTile) {
  int walkmeshes = 0;
  for (const HakResource& r : hak->resources) {
    if (r.type != kWok && r.type != kMdl) continue;
    for (const Mesh& m : Meshes(Text(r))) {
      if (m.kind != "aabb") continue;
      ++walkmeshes;
      for (const Point& p : m.verts) {
        ASSERT_LE(std::fabs(p[0]), 5.0) << r.resRef;
        ASSERT_LE(std::fabs(p[1]), 5.0) << r.resRef;
      }
    }
  }
  EXPECT_GT(walkmeshes, 100);
}

TEST_F(SampleHak, CornerHeightsAreTheGroundsHeightInStepsOfTheTransition) {
  const HakResource* setResource = hak->Find("smp01", kSet);
  ASSERT_TRUE(setResource);
  const std::string set = Text(*setResource);
  const std::size_t found = set.find("\r\nTransition=");
  ASSERT_NE(found, std::string::npos);
  const double step = std::stod(set.substr(found + 13));
  int checked = 0, raised = 0;
  for (const auto& tile : TileSections(set)) {
    const HakResource* model = hak->Find(tile.at("Model"), kMdl);
    ASSERT_TRUE(model) << tile.at("Model");
    std::vector<Point> ground;  // the walkable walkmesh's corners
    for (const Mesh& m : Meshes(Text(*model))) {
      if (m.kind != "aabb") continue;
      for (std::size_t f = 0; f < m.faces.size(); ++f)
        if (m.materials[f] != 7)
          for (int v : m.faces[f]) ground.push_back(m.verts[static_cast<std::size_t>(v)]);
    }
    const std::pair<const char*, std::array<double, 2>> corners[] = {
        {"TopLeft", {-5, 5}}, {"TopRight", {5, 5}}, {"BottomLeft", {-5, -5}}, {"BottomRight", {5, -5}}};
    for (const auto& [side, at] : corners) {
      const int height = std::stoi(tile.at(std::string(side) + "Height"));
      std::optional<double> z;
      for (const Point& p : ground)
        if (std::fabs(p[0] - at[0]) < 1e-3 && std::fabs(p[1] - at[1]) < 1e-3) z = p[2];
      if (!z) continue;
      ++checked;
      if (height > 0) ++raised;
      EXPECT_NEAR(*z, height * step, 1e-3) << tile.at("Model") << " " << side;
    }
  }
  EXPECT_GT(checked, 100);
  EXPECT_GT(raised, 50);  // the chains climb as high as 16 units
}

TEST_F(SampleHak, PlaceableBoxesAndTheRampsWallFaceOut) {
  // Counter-clockwise seen from outside: the normal by the right-hand rule
  // points away from the box's middle.
  int faces = 0;
  for (const HakResource& r : hak->resources) {
    if (r.type != kMdl || r.resRef.find("_i") == std::string::npos) continue;
    for (const Mesh& m : Meshes(Text(r))) {
      if (m.kind != "trimesh") continue;
      for (const auto& f : m.faces) {
        // Each box of the sample is one sub-mesh: the face's own box is the
        // one its node's vertices span (sides and top or bottom of one box).
        Point lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
        for (const Point& p : m.verts)
          for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
        const Point n = Normal(m, f);
        double dot = 0;
        for (int k = 0; k < 3; ++k) {
          const double centroid = (m.verts[static_cast<std::size_t>(f[0])][k] +
                                   m.verts[static_cast<std::size_t>(f[1])][k] +
                                   m.verts[static_cast<std::size_t>(f[2])][k]) / 3;
          dot += n[k] * (centroid - (lo[k] + hi[k]) / 2);
        }
        EXPECT_GT(dot, 0) << r.resRef << " " << m.name;
        ++faces;
      }
    }
  }
  EXPECT_GT(faces, 20);

  // The Rise's rock wall stands on its +y edge and faces the slope.
  const HakResource* rise = hak->Find("smp01_2_0", kMdl);
  ASSERT_TRUE(rise);
  int walls = 0;
  for (const Mesh& m : Meshes(Text(*rise))) {
    if (m.kind != "trimesh") continue;
    for (const auto& f : m.faces) {
      const Point n = Normal(m, f);
      if (std::fabs(n[2]) > 1e-6) continue;  // ground
      ++walls;
      EXPECT_LT(n[1], 0) << m.name;
    }
  }
  EXPECT_EQ(walls, 2);
}

TEST_F(SampleHak, EveryTileModelHoldsItsTwoMainAndTwoSourceLights) {
  const HakResource* setResource = hak->Find("smp01", kSet);
  ASSERT_TRUE(setResource);
  const auto tiles = TileSections(Text(*setResource));
  ASSERT_GT(tiles.size(), 100u);
  for (const auto& tile : tiles) {
    const std::string& name = tile.at("Model");
    const HakResource* model = hak->Find(name, kMdl);
    ASSERT_TRUE(model) << name;
    std::vector<std::string> lights;
    for (const Mesh& m : Meshes(Text(*model)))
      if (m.kind == "light" || (m.kind == "dummy" && m.name != name)) lights.push_back(m.kind + " " + m.name);
    EXPECT_EQ(lights, (std::vector<std::string>{"light " + name + "ml1", "light " + name + "ml2",
                                                "dummy " + name + "sl1", "dummy " + name + "sl2"}));
    for (const char* key : {"MainLight1", "MainLight2", "SourceLight1", "SourceLight2"}) EXPECT_EQ(tile.at(key), "1");
  }
}

TEST_F(SampleHak, EveryPlaceableHasAWalkmeshBoxOverItsModelWithTwoUsePoints) {
  int placeables = 0;
  for (const HakResource& r : hak->resources) {
    if (r.type != kMdl || r.resRef.find("_i") == std::string::npos) continue;
    ++placeables;
    Point lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
    for (const Mesh& m : Meshes(Text(r)))
      for (const Point& p : m.verts)
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    const HakResource* pwk = hak->Find(r.resRef, kPwk);
    ASSERT_TRUE(pwk) << r.resRef;
    const std::vector<Mesh> meshes = Meshes(Text(*pwk));
    std::vector<std::string> names;
    for (const Mesh& m : meshes) names.push_back(m.kind + " " + m.name);
    EXPECT_EQ(names, (std::vector<std::string>{"dummy " + r.resRef + "_pwk", "trimesh " + r.resRef + "_wg",
                                               "dummy " + r.resRef + "_pwk_use01",
                                               "dummy " + r.resRef + "_pwk_use02"}));
    ASSERT_EQ(meshes.size(), 4u);
    // The box is the model's own extent, to the written digits.
    ASSERT_EQ(meshes[1].verts.size(), 8u);
    for (const Point& p : meshes[1].verts)
      for (int k = 0; k < 3; ++k) {
        EXPECT_GE(p[k], lo[k] - 1e-6) << r.resRef;
        EXPECT_LE(p[k], hi[k] + 1e-6) << r.resRef;
      }
    EXPECT_EQ(meshes[1].faces.size(), 12u);
    for (int m : meshes[1].materials) EXPECT_EQ(m, 7);
  }
  EXPECT_EQ(placeables, 3);
}

}  // namespace
}  // namespace kn
