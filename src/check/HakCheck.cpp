#include "check/HakCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "check/AsciiModel.h"
#include "check/ErfFile.h"
#include "check/GffReader.h"
#include "check/ModelSpace.h"
#include "check/SetFile.h"
#include "check/Tga.h"
#include "check/TwoDa.h"
#include "platform/InOrder.h"

namespace kn {

namespace {

constexpr std::uint16_t kTypeTga = 3;
constexpr std::uint16_t kTypeMdl = 2002;
constexpr std::uint16_t kTypeSet = 2013;
constexpr std::uint16_t kTypeDwk = 2052;
constexpr std::uint16_t kTypePwk = 2053;

constexpr std::uint64_t kHakLimit = 2ull << 30;             // the toolset and NWSync read no further
constexpr std::uint64_t kResourceWarning = 15ull << 20;
constexpr std::uint64_t kResourceError = 64ull << 20;
constexpr std::size_t kEntryLimit = 16384;                  // what older game versions load of one archive
constexpr std::size_t kResRefLimit = 16;
constexpr std::size_t kFaceLimit = 10922;                   // 2^15 / 3 vertex indices of one mesh
constexpr float kTileHalf = 5.0f;
constexpr float kBoundsSlack = 0.001f;
constexpr float kSameValue = 0.0001f;
constexpr float kSeamTolerance = 0.01f;
constexpr int kCoverageCells = 100;                         // per side: cells of 0.1 m, 0.01 m² each
constexpr double kCellArea = 0.01;
constexpr int kCoverageQuiet = 5;                           // cells below which an uncovered area is not reported
constexpr int kEdgeSamples = 20;
constexpr int kMaterialLimit = 17;

bool HasUpper(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool ResRefChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// A name whose only characters beyond a-z, 0-9 and _ are hyphens: the game
// loads it (texture names of the archives have them), but the toolset's
// resref fields cannot name it, so it is a warning, not an error.
bool OnlyHyphensBeyond(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return ResRefChar(c) || c == '-'; });
}

std::string Plural(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string Fixed(double value, int decimals = 2) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  if (text == "-0.00") text = "0.00";
  return text;
}

// A list of names, the first few of them: "a, b, c, …".
std::string FewNames(const std::vector<std::string>& names, std::size_t shown = 3) {
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < shown; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > shown) text += ", \u2026";
  return text;
}

// A section's name followed by digits only: "TILE12" for prefix "TILE" gives 12.
std::optional<long long> SectionNumber(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || !SameName(name.substr(0, prefix.size()), prefix)) return std::nullopt;
  std::string_view digits = name.substr(prefix.size());
  if (digits.size() > 9) return std::nullopt;
  long long n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

struct Located {
  std::size_t file = 0;
  std::size_t entry = 0;
};

// Heights along the four edges of the tile square, in the order +x, -x, +y,
// -y, sampled at kEdgeSamples points of each.
using EdgeProfile = std::array<std::array<std::optional<float>, kEdgeSamples>, 4>;
struct EdgeProfiles {
  EdgeProfile walkmesh;
  EdgeProfile ground;
};

float EdgeSampleAt(int k) { return -kTileHalf + (static_cast<float>(k) + 0.5f) * (2 * kTileHalf / kEdgeSamples); }

struct Triangle {
  Vec3 a, b, c;
};

// A triangle with what the height over a point needs of it alone, worked
// out once for every point asked about.
struct Planar {
  const Triangle* t;
  double det, eps;
};
Planar PlanarOf(const Triangle& t, float slack) {
  const double x1 = t.a.x, y1 = t.a.y, x2 = t.b.x, y2 = t.b.y, x3 = t.c.x, y3 = t.c.y;
  const double det = (y2 - y3) * (x1 - x3) + (x3 - x2) * (y1 - y3);
  // The slack in barycentric terms, from the triangle's size.
  const double size = std::max({std::fabs(x1 - x2) + std::fabs(y1 - y2), std::fabs(x2 - x3) + std::fabs(y2 - y3),
                                std::fabs(x3 - x1) + std::fabs(y3 - y1)});
  return {&t, det, size > 0 ? slack / size : 0};
}

// The height of the triangle's plane over (x, y) when the point lies in its
// shadow on the ground plane (within slack metres of its edges).
std::optional<float> HeightOver(const Planar& p, float x, float y) {
  const Triangle& t = *p.t;
  const double x1 = t.a.x, y1 = t.a.y, x2 = t.b.x, y2 = t.b.y, x3 = t.c.x, y3 = t.c.y;
  const double det = p.det;
  if (std::fabs(det) < 1e-12) return std::nullopt;
  const double l1 = ((y2 - y3) * (x - x3) + (x3 - x2) * (y - y3)) / det;
  const double l2 = ((y3 - y1) * (x - x3) + (x1 - x3) * (y - y3)) / det;
  const double l3 = 1 - l1 - l2;
  const double eps = p.eps;
  if (l1 < -eps || l2 < -eps || l3 < -eps) return std::nullopt;
  return static_cast<float>(l1 * t.a.z + l2 * t.b.z + l3 * t.c.z);
}

// A row or column of cells from a coordinate counted in cells and rounded,
// held to lo … hi: only a value in that range is cast, so a coordinate far
// beyond the square (or NaN, which gives lo) never makes an int of a value
// no int holds.
int CellIn(double cells, int lo, int hi) {
  if (!(cells >= lo)) return lo;
  return cells > hi ? hi : static_cast<int>(cells);
}

// Marks the cells of the tile square whose centres a triangle covers (seen
// from above), row by row: each row of centres meets the triangle in one
// span. Rows that skip says are of no interest are left as they are.
void MarkCells(const Triangle& t, std::vector<std::uint8_t>& cells, const std::vector<std::uint8_t>* skip = nullptr) {
  const double area = (static_cast<double>(t.b.x) - t.a.x) * (static_cast<double>(t.c.y) - t.a.y) -
                      (static_cast<double>(t.c.x) - t.a.x) * (static_cast<double>(t.b.y) - t.a.y);
  if (std::fabs(area) < 1e-12) return;  // seen edge-on: it covers nothing
  const double cell = 2.0 * kTileHalf / kCoverageCells;
  const double minY = std::min({t.a.y, t.b.y, t.c.y}), maxY = std::max({t.a.y, t.b.y, t.c.y});
  int firstRow = CellIn(std::ceil((minY + kTileHalf) / cell - 0.5), 0, kCoverageCells);
  int lastRow = CellIn(std::floor((maxY + kTileHalf) / cell - 0.5), -1, kCoverageCells - 1);
  if (skip) {
    while (firstRow <= lastRow && (*skip)[static_cast<std::size_t>(firstRow)]) ++firstRow;
    while (firstRow <= lastRow && (*skip)[static_cast<std::size_t>(lastRow)]) --lastRow;
  }
  if (firstRow > lastRow) return;
  auto rowY = [&](int j) { return -kTileHalf + (j + 0.5) * cell; };
  // Each row's span, edge by edge (a row's sums and comparisons are the same
  // in any order of its edges, so the rows of one edge can go at once).
  std::array<double, kCoverageCells> left, right;
  std::fill(left.begin() + firstRow, left.begin() + lastRow + 1, 1e30);
  std::fill(right.begin() + firstRow, right.begin() + lastRow + 1, -1e30);
  const std::array<std::pair<Vec3, Vec3>, 3> edges = {{{t.a, t.b}, {t.b, t.c}, {t.c, t.a}}};
  for (const auto& [p, q] : edges) {
    const double py = p.y, qy = q.y;
    const double low = std::min(py, qy), high = std::max(py, qy);
    const double px = p.x, qx = q.x;
    // The rows the edge meets: the rows' heights grow with j, so they are
    // one run (a NaN end, which fails every comparison, meets every row).
    int first = firstRow, last = lastRow;
    while (first <= last && rowY(first) < low) ++first;
    while (first <= last && rowY(last) > high) --last;
    if (py == qy) {
      for (int j = first; j <= last; ++j) {
        const auto r = static_cast<std::size_t>(j);
        left[r] = std::min({left[r], px, qx});
        right[r] = std::max({right[r], px, qx});
      }
      continue;
    }
    // Without branches, so that the rows go several at a time.
    const double dx = qx - px, dy = qy - py;
    for (int j = first; j <= last; ++j) {
      const double y = rowY(j);
      const double x = px + (y - py) * dx / dy;
      const auto r = static_cast<std::size_t>(j);
      left[r] = x < left[r] ? x : left[r];     // std::min(left, x)
      right[r] = right[r] < x ? x : right[r];  // std::max(right, x)
    }
  }
  for (int j = firstRow; j <= lastRow; ++j) {
    const auto r = static_cast<std::size_t>(j);
    if (left[r] > right[r]) continue;
    const int first = CellIn(std::ceil((left[r] + kTileHalf) / cell - 0.5), 0, kCoverageCells);
    const int last = CellIn(std::floor((right[r] + kTileHalf) / cell - 0.5), -1, kCoverageCells - 1);
    if (first <= last)
      std::fill(cells.begin() + j * kCoverageCells + first, cells.begin() + j * kCoverageCells + last + 1, std::uint8_t{1});
  }
}

// The triangles of a mesh node in the model's frame (faces naming vertices
// that do not exist are passed over; the mesh check reports them).
std::vector<Triangle> Triangles(const AsciiModel& model, const MdlNode& node, bool walkableOnly) {
  std::vector<Vec3> verts = ModelSpaceVerts(model, node);
  std::vector<Triangle> out;
  out.reserve(node.faces.size());
  for (const MdlFace& f : node.faces) {
    if (walkableOnly && f.material == 0) continue;
    bool inside = true;
    for (std::int32_t v : f.v) inside = inside && v >= 0 && static_cast<std::size_t>(v) < verts.size();
    if (!inside) continue;
    out.push_back({verts[static_cast<std::size_t>(f.v[0])], verts[static_cast<std::size_t>(f.v[1])],
                   verts[static_cast<std::size_t>(f.v[2])]});
  }
  return out;
}

bool Near(float a, float b) { return std::fabs(a - b) <= kSameValue; }
bool Near(Vec3 a, Vec3 b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z); }

// The first fault of an aabb tree over the node's faces, or none.
std::optional<std::string> AabbFault(const MdlNode& node) {
  const std::vector<AabbEntry>& tree = node.aabb;
  const std::size_t faces = node.faces.size();
  if (tree.empty()) return faces == 0 ? std::nullopt : std::optional<std::string>("no aabb tree over its " + Plural(faces, "face", "faces"));
  std::vector<int> leafOf(faces, 0);
  // Pre-order walk: each entry is a leaf (face ≥ 0) or an inner node with two subtrees.
  struct Open {
    std::size_t entry;
    int children;
  };
  std::vector<Open> open;
  std::size_t i = 0;
  for (; i < tree.size(); ++i) {
    const AabbEntry& e = tree[i];
    if (!open.empty()) {
      const AabbEntry& parent = tree[open.back().entry];
      const float s = kBoundsSlack;
      if (e.min.x < parent.min.x - s || e.min.y < parent.min.y - s || e.min.z < parent.min.z - s ||
          e.max.x > parent.max.x + s || e.max.y > parent.max.y + s || e.max.z > parent.max.z + s)
        return "aabb entry " + std::to_string(i) + " is not inside its parent's box (entry " +
               std::to_string(open.back().entry) + ")";
    }
    if (e.face < -1) return "aabb entry " + std::to_string(i) + " names face " + std::to_string(e.face);
    if (e.face >= 0) {
      if (static_cast<std::size_t>(e.face) >= faces)
        return "aabb entry " + std::to_string(i) + " names face " + std::to_string(e.face) + " of " + std::to_string(faces);
      if (leafOf[static_cast<std::size_t>(e.face)]++ > 0)
        return "face " + std::to_string(e.face) + " is in more than one aabb leaf";
      const MdlFace& f = node.faces[static_cast<std::size_t>(e.face)];
      for (std::int32_t v : f.v) {
        if (v < 0 || static_cast<std::size_t>(v) >= node.verts.size()) continue;
        const Vec3 p = node.verts[static_cast<std::size_t>(v)];
        const float s = kBoundsSlack;
        if (p.x < e.min.x - s || p.y < e.min.y - s || p.z < e.min.z - s || p.x > e.max.x + s || p.y > e.max.y + s ||
            p.z > e.max.z + s)
          return "the box of aabb entry " + std::to_string(i) + " does not hold its face " + std::to_string(e.face);
      }
      // A leaf completes its parents.
      while (!open.empty() && ++open.back().children == 2) open.pop_back();
      if (open.empty()) {
        ++i;
        break;
      }
    } else {
      open.push_back({i, 0});
    }
  }
  if (!open.empty()) return "the aabb tree ends inside an inner node (" + Plural(tree.size(), "entry", "entries") + ")";
  if (i < tree.size()) return "the aabb tree has " + Plural(tree.size() - i, "entry", "entries") + " after its last leaf";
  for (std::size_t f = 0; f < faces; ++f)
    if (leafOf[f] == 0) return "face " + std::to_string(f) + " is in no aabb leaf";
  return std::nullopt;
}

// The first difference between two walkmesh nodes, or none.
std::optional<std::string> WalkmeshDifference(const MdlNode& a, const MdlNode& b) {
  if (a.verts.size() != b.verts.size())
    return Plural(a.verts.size(), "vertex", "vertices") + " in the model, " + std::to_string(b.verts.size()) + " in the .wok";
  for (std::size_t i = 0; i < a.verts.size(); ++i)
    if (!Near(a.verts[i], b.verts[i])) return "vertex " + std::to_string(i) + " differs";
  if (a.faces.size() != b.faces.size())
    return Plural(a.faces.size(), "face", "faces") + " in the model, " + std::to_string(b.faces.size()) + " in the .wok";
  for (std::size_t i = 0; i < a.faces.size(); ++i)
    if (a.faces[i].v != b.faces[i].v || a.faces[i].material != b.faces[i].material)
      return "face " + std::to_string(i) + " differs";
  if (a.aabb.size() != b.aabb.size())
    return Plural(a.aabb.size(), "aabb entry", "aabb entries") + " in the model, " + std::to_string(b.aabb.size()) + " in the .wok";
  for (std::size_t i = 0; i < a.aabb.size(); ++i)
    if (!Near(a.aabb[i].min, b.aabb[i].min) || !Near(a.aabb[i].max, b.aabb[i].max) || a.aabb[i].face != b.aabb[i].face)
      return "aabb entry " + std::to_string(i) + " differs";
  return std::nullopt;
}

// What the check of a tile's walkmesh measures of its model (whose aabb node
// is walk) and of the aabb node of its .wok (none when it has none to compare).
struct WalkmeshMeasure {
  std::optional<std::string> difference;  // of the .wok from the model
  std::optional<std::string> wokFault;    // of the .wok's tree, when it differs
  std::optional<std::string> fault;       // of the model's tree
  std::size_t outside = 0;                // vertices outside the square
  float farthest = 0;
  int holes = 0, open = 0;                // cells of visible ground without walkmesh, of nothing
  std::map<std::int32_t, std::size_t> badMaterials;  // faces by material outside 0 … 17
  EdgeProfiles profile;
};

WalkmeshMeasure MeasureWalkmesh(const AsciiModel& model, const MdlNode& walk, const MdlNode* wokWalk) {
  WalkmeshMeasure measure;
  if (wokWalk) {
    measure.difference = WalkmeshDifference(walk, *wokWalk);
    if (measure.difference) measure.wokFault = AabbFault(*wokWalk);
  }
  measure.fault = AabbFault(walk);
  for (const MdlFace& f : walk.faces)
    if (f.material < 0 || f.material > kMaterialLimit) ++measure.badMaterials[f.material];

  for (const Vec3& v : ModelSpaceVerts(model, walk)) {
    const float reach = std::max(std::fabs(v.x), std::fabs(v.y));
    if (reach > kTileHalf + kBoundsSlack) {
      ++measure.outside;
      measure.farthest = std::max(measure.farthest, reach);
    }
  }

  // Coverage of the square, seen from above.
  const std::vector<Triangle> walkable = Triangles(model, walk, true);
  std::vector<std::uint8_t> walked(kCoverageCells * kCoverageCells, 0), seen(kCoverageCells * kCoverageCells, 0);
  for (const Triangle& t : walkable) MarkCells(t, walked);
  std::vector<Triangle> visible;
  for (const MdlNode& node : model.nodes)
    if (node.IsMesh() && node.type != "aabb" && node.render) {
      std::vector<Triangle> mesh = Triangles(model, node, false);
      visible.insert(visible.end(), mesh.begin(), mesh.end());
    }
  // Only the cells without walkmesh count as seen or not: rows the walkmesh
  // covers whole are not looked at again.
  std::vector<std::uint8_t> rowWalked(kCoverageCells, 0);
  for (std::size_t j = 0; j < rowWalked.size(); ++j)
    rowWalked[j] = std::memchr(walked.data() + j * kCoverageCells, 0, kCoverageCells) == nullptr;
  for (const Triangle& t : visible) MarkCells(t, seen, &rowWalked);
  for (std::size_t j = 0; j < rowWalked.size(); ++j) {
    if (rowWalked[j]) continue;
    int holes = 0, open = 0;
    for (std::size_t i = j * kCoverageCells; i < (j + 1) * kCoverageCells; ++i) {
      const int bare = walked[i] == 0;
      holes += bare & static_cast<int>(seen[i] != 0);
      open += bare & static_cast<int>(seen[i] == 0);
    }
    measure.holes += holes;
    measure.open += open;
  }

  // Heights along the edges, for the seams of the groups: the walkmesh's,
  // and the visible ground's (the visible surface nearest the walkmesh
  // there), each edge's samples from the triangles that reach it.
  EdgeProfiles& profile = measure.profile;
  auto reaching = [](const std::vector<Triangle>& triangles, bool alongY, float line) {
    std::vector<Planar> near;
    for (const Triangle& t : triangles) {
      const float lo = alongY ? std::min({t.a.x, t.b.x, t.c.x}) : std::min({t.a.y, t.b.y, t.c.y});
      const float hi = alongY ? std::max({t.a.x, t.b.x, t.c.x}) : std::max({t.a.y, t.b.y, t.c.y});
      if (lo <= line + kBoundsSlack && hi >= line - kBoundsSlack) near.push_back(PlanarOf(t, kBoundsSlack));
    }
    return near;
  };
  for (std::size_t e = 0; e < 4; ++e) {
    const bool alongY = e < 2;  // the edges x = +5 and x = -5 run along y
    const float line = (e % 2 == 0) ? kTileHalf : -kTileHalf;
    const std::vector<Planar> walkNear = reaching(walkable, alongY, line);
    const std::vector<Planar> groundNear = reaching(visible, alongY, line);
    for (int k = 0; k < kEdgeSamples; ++k) {
      const float s = EdgeSampleAt(k);
      const float x = alongY ? line : s, y = alongY ? s : line;
      std::optional<float> floor;
      for (const Planar& t : walkNear)
        if (auto z = HeightOver(t, x, y); z && (!floor || *z > *floor)) floor = z;
      profile.walkmesh[e][static_cast<std::size_t>(k)] = floor;
      if (!floor) continue;
      std::optional<float> ground;
      for (const Planar& t : groundNear)
        if (auto z = HeightOver(t, x, y);
            z && (!ground || std::fabs(*z - *floor) < std::fabs(*ground - *floor)))
          ground = z;
      profile.ground[e][static_cast<std::size_t>(k)] = ground;
    }
  }
  return measure;
}

class Checker {
public:
  explicit Checker(const CheckOptions& options) : threads_(options.threads) {
    for (const std::string& name : options.baseResources) {
      std::string lower = LowerName(name);
      if (lower.find('.') == std::string::npos) baseBare_.insert(lower);
      else baseFull_.insert(lower);
    }
  }

  Status Open(std::span<const std::filesystem::path> paths) {
    for (const auto& path : paths) {
      auto file = ErfFile::Open(path);
      if (!file) return file.error();
      files_.push_back(std::move(file).value());
    }
    return IndexNames();
  }
  Status Adopt(int fd, const std::filesystem::path& path) {
    auto file = ErfFile::Adopt(fd, path);
    if (!file) return file.error();
    files_.push_back(std::move(file).value());
    return IndexNames();
  }

  Status IndexNames() {
    for (std::size_t f = 0; f < files_.size(); ++f) {
      const auto& entries = files_[f].Index().entries;
      for (std::size_t e = 0; e < entries.size(); ++e)
        byName_.emplace(LowerName(ResourceFileName(entries[e].resRef, entries[e].type)), Located{f, e});
    }
    return {};
  }

  CheckReport Run() {
    for (std::size_t f = 0; f < files_.size(); ++f) CheckArchive(f);
    for (const Located& set : OfType(kTypeSet)) CheckSet(set);
    for (current_ = 0; current_ < sets_.size(); ++current_) CheckPalettes();
    CheckModels();
    for (current_ = 0; current_ < sets_.size(); ++current_) CheckSeams();
    CheckTextures();
    if (const Located* table = Find("placeables", "2da")) CheckPlaceables(*table);
    ReportNames();

    CheckReport report;
    for (const ErfFile& file : files_) {
      report.files.push_back(file.Path());
      report.resources += file.Index().entries.size();
      report.bytes += file.Index().fileSize;
    }
    std::sort(findings_.begin(), findings_.end(), [](const Finding& a, const Finding& b) {
      return std::tie(a.severity, a.rule, a.resource, a.message) < std::tie(b.severity, b.rule, b.resource, b.message);
    });
    findings_.erase(std::unique(findings_.begin(), findings_.end()), findings_.end());
    report.findings = std::move(findings_);
    return report;
  }

private:
  const ErfEntry& Entry(const Located& at) const { return files_[at.file].Index().entries[at.entry]; }

  std::string Label(const Located& at) const {
    const ErfEntry& e = Entry(at);
    std::string name = ResourceFileName(e.resRef, e.type);
    if (files_.size() > 1) name = files_[at.file].Path().filename().string() + ":" + name;
    return name;
  }

  void Add(Severity severity, std::string_view rule, std::string resource, std::string message) {
    findings_.push_back({severity, std::string(rule), std::move(resource), std::move(message)});
  }

  const Located* Find(std::string_view name, std::string_view ext) const {
    // "name.ext" in lower case, made without an allocation when it is short.
    char text[64];
    const std::size_t size = name.size() + 1 + ext.size();
    if (size > sizeof text) {
      auto found = byName_.find(LowerName(std::string(name) + "." + std::string(ext)));
      return found == byName_.end() ? nullptr : &found->second;
    }
    char* out = text;
    for (char c : name) *out++ = LowerAscii(c);
    *out++ = '.';
    for (char c : ext) *out++ = LowerAscii(c);
    auto found = byName_.find(std::string_view(text, size));
    return found == byName_.end() ? nullptr : &found->second;
  }

  // In an archive or in the base game's list.
  bool Has(std::string_view name, std::string_view ext) const {
    if (Find(name, ext)) return true;
    const std::string lower = LowerName(name);
    return baseBare_.count(lower) > 0 || baseFull_.count(lower + "." + std::string(ext)) > 0;
  }

  // The entries of one type, over every archive, in archive order.
  std::vector<Located> OfType(std::uint16_t type) const {
    std::vector<Located> out;
    for (std::size_t f = 0; f < files_.size(); ++f) {
      const auto& entries = files_[f].Index().entries;
      for (std::size_t e = 0; e < entries.size(); ++e)
        if (entries[e].type == type && entries[e].inFile) {
          // Where two archives hold the same name, the first one's is the one the game loads.
          const Located* first = Find(entries[e].resRef, ResourceExtension(type));
          if (first && first->file == f && first->entry == e) out.push_back({f, e});
        }
    }
    return out;
  }

  std::optional<std::string> Text(const Located& at) {
    auto text = files_[at.file].ReadText(Entry(at));
    if (!text) {
      Add(Severity::Error, "erf-offset", Label(at), "cannot be read: " + text.error().reason);
      return std::nullopt;
    }
    return std::move(text).value();
  }

  // A name the resource `where` refers to (as what + whatAfter, "[TILE3]" +
  // " Model"): its
  // length, characters and case. False when it cannot name a resource at all.
  // A name of a resource the archives hold has its characters checked with
  // that resource; faults of one name are reported once per resource.
  bool CheckName(std::string_view name, const std::string& where, std::string_view what,
                 std::string_view whatAfter = {}) {
    // What is kept of a fault is made only for a fault.
    auto fault = [&](const char* rule) {
      std::string use(what);
      use += whatAfter;
      nameFaults_[{rule, where + "\n" + std::string(name)}].push_back(std::move(use));
    };
    if (name.size() > kResRefLimit) {
      fault("resref-length");
      return false;
    }
    if (!std::all_of(name.begin(), name.end(), ResRefChar)) {
      const bool held = Find(name, "mdl") || Find(name, "tga") || Find(name, "dds") || Find(name, "wok");
      if (!held) fault("resref-chars");
    } else if (HasUpper(name)) {
      fault("resref-case");
    }
    return true;
  }

  void ReportNames() {
    for (const auto& [ruleAndKey, uses] : nameFaults_) {
      const auto& [rule, key] = ruleAndKey;
      const std::string where = key.substr(0, key.find('\n'));
      const std::string name = key.substr(key.find('\n') + 1);
      const std::string named = "named by " + FewNames(uses);
      if (rule == "resref-length")
        Add(Severity::Error, rule, where,
            name + " has " + std::to_string(name.size()) + " characters; a resource name has at most 16 (" + named + ")");
      else if (rule == "resref-chars" && OnlyHyphensBeyond(name))
        Add(Severity::Warning, rule, where,
            name + " has hyphens; the toolset's fields take only a-z, 0-9 and _ (" + named + ")");
      else if (rule == "resref-chars")
        Add(Severity::Error, rule, where, name + " has characters outside a-z, 0-9 and _ (" + named + ")");
      else
        Add(Severity::Warning, rule, where, name + " has upper case letters; write resource names in lower case (" + named + ")");
    }
  }

  // --- the archive -------------------------------------------------------

  void CheckArchive(std::size_t f) {
    const ErfFile& file = files_[f];
    const ErfIndex& index = file.Index();
    const std::string archive = file.Path().filename().string();
    if (index.fileSize >= kHakLimit)
      Add(Severity::Error, "erf-size", archive,
          std::to_string(index.fileSize) + " bytes; the toolset and NWSync read no HAK of 2 GiB or more");
    if (index.entries.size() > kEntryLimit)
      Add(Severity::Warning, "erf-count", archive,
          Plural(index.entries.size(), "resource", "resources") + "; game versions before 1.80 load 16384 of one archive");
    std::map<std::string, std::vector<std::size_t>> seen;
    for (std::size_t e = 0; e < index.entries.size(); ++e) {
      const ErfEntry& entry = index.entries[e];
      const Located at{f, e};
      const std::string label = Label(at);
      seen[LowerName(ResourceFileName(entry.resRef, entry.type))].push_back(e);
      if (!entry.inFile) {
        Add(Severity::Error, "erf-offset", label,
            std::to_string(entry.size) + " bytes at byte " + std::to_string(entry.offset) + " lie outside the file of " +
                std::to_string(index.fileSize) + " bytes");
        continue;
      }
      if (entry.resRef.empty()) {
        Add(Severity::Error, "resref-empty", label, "the resource has no name");
      } else if (!std::all_of(entry.resRef.begin(), entry.resRef.end(), ResRefChar)) {
        if (OnlyHyphensBeyond(entry.resRef))
          Add(Severity::Warning, "resref-chars", label, "the name has hyphens; the toolset's fields take only a-z, 0-9 and _");
        else
          Add(Severity::Error, "resref-chars", label, "the name has characters outside a-z, 0-9 and _");
      } else if (HasUpper(entry.resRef)) {
        Add(Severity::Warning, "resref-case", label, "the name has upper case letters; write resource names in lower case");
      }
      if (entry.size > kResourceError)
        Add(Severity::Error, "resource-size", label,
            std::to_string(entry.size) + " bytes, over NWSync's limit of 64 MiB for one file");
      else if (entry.size > kResourceWarning)
        Add(Severity::Warning, "resource-size", label, std::to_string(entry.size) + " bytes, over 15 MiB");
    }
    for (const auto& [name, entries] : seen) {
      if (entries.size() < 2) continue;
      std::vector<std::string> ids;
      for (std::size_t e : entries) ids.push_back(std::to_string(e));
      Add(Severity::Error, "erf-duplicate", Label({f, entries[0]}),
          Plural(entries.size(), "entry", "entries") + " of this name (keys " + FewNames(ids, 5) +
              "); the game loads only one");
    }
  }

  // --- the .set ----------------------------------------------------------

  void CheckSet(const Located& at) {
    auto text = Text(at);
    if (!text) return;
    const std::string label = Label(at);
    sets_.push_back({ParseSetFile(*text), {}, Entry(at).resRef, label});
    current_ = sets_.size() - 1;
    Cur().tileset = ReadTileset(Cur().file);
    missingModels_.clear();
    missingWalkmeshes_.clear();
    missingMinimaps_.clear();
    const SetFile& file = Cur().file;

    if (file.bareLineFeeds > 0)
      Add(Severity::Error, "set-line-ends", label,
          Plural(static_cast<std::size_t>(file.bareLineFeeds), "line ends", "lines end") + " in LF without CR (first: line " +
              std::to_string(file.firstBareLineFeed) + "); the toolset needs CR LF and crashes creating an area");
    if (!file.strayLines.empty())
      Add(Severity::Warning, "set-syntax", label,
          Plural(file.strayLines.size(), "line is", "lines are") + " no section, key=value or comment (first: line " +
              std::to_string(file.strayLines.front()) + ")");
    if (!file.lateComments.empty())
      Add(Severity::Warning, "set-syntax", label,
          Plural(file.lateComments.size(), "comment line follows", "comment lines follow") +
              " the first section (first: line " + std::to_string(file.lateComments.front()) +
              "); comments belong at the top only");

    CheckSetGeneral(file, label);
    static constexpr std::pair<std::string_view, std::string_view> kLists[] = {
        {"TERRAIN TYPES", "TERRAIN"},         {"CROSSER TYPES", "CROSSER"}, {"PRIMARY RULES", "PRIMARY RULE"},
        {"SECONDARY RULES", "SECONDARY RULE"}, {"TILES", "TILE"},            {"GROUPS", "GROUP"}};
    for (const auto& [list, item] : kLists) CheckSetCount(file, label, list, item);
    CheckSetNames(file, label);
    CheckSetTiles(file, label);
    CheckSetGroups(label);
  }

  void CheckSetGeneral(const SetFile& file, const std::string& label) {
    const SetSection* general = file.Find("GENERAL");
    if (!general) {
      Add(Severity::Error, "set-section", label, "no [GENERAL] section");
      return;
    }
    auto value = [&](std::string_view key) -> std::optional<std::string> {
      const SetKey* k = general->Find(key);
      return k ? std::optional<std::string>(k->value) : std::nullopt;
    };
    if (!value("Name") || value("Name")->empty()) Add(Severity::Error, "set-general", label, "[GENERAL] has no Name");
    else if (!SameName(*value("Name"), Cur().name))
      Add(Severity::Warning, "set-general", label, "[GENERAL] Name=" + *value("Name") + " is not the file's name " + Cur().name);
    if (value("Type") != std::optional<std::string>("SET"))
      Add(Severity::Error, "set-general", label, "[GENERAL] Type=" + value("Type").value_or("") + ", not SET");
    if (value("Version") != std::optional<std::string>("V1.0"))
      Add(Severity::Error, "set-general", label, "[GENERAL] Version=" + value("Version").value_or("") + ", not V1.0");
    for (std::string_view key : {"Border", "Default", "Floor"})
      if (value(key).value_or("").empty())
        Add(Severity::Error, "set-general", label, "[GENERAL] " + std::string(key) + " is not set");
    for (std::string_view key : {"Interior", "HasHeightTransition", "Transition", "EnvMap", "DisplayName"})
      if (!value(key)) Add(Severity::Warning, "set-general", label, "[GENERAL] has no " + std::string(key));
    for (std::string_view key : {"Interior", "HasHeightTransition", "DisplayName"})
      if (value(key) && !SetNumber(*value(key)))
        Add(Severity::Error, "set-general", label, "[GENERAL] " + std::string(key) + "=" + *value(key) + " is no number");
  }

  void CheckSetCount(const SetFile& file, const std::string& label, std::string_view list, std::string_view item) {
    const SetSection* section = file.Find(list);
    if (!section) {
      Add(Severity::Error, "set-section", label, "no [" + std::string(list) + "] section");
      return;
    }
    const SetKey* countKey = section->Find("Count");
    std::optional<long long> count = countKey ? SetNumber(countKey->value) : std::nullopt;
    if (!count || *count < 0) {
      Add(Severity::Error, "set-count", label,
          "[" + std::string(list) + "] Count=" + (countKey ? countKey->value : std::string()) + " is no count");
      return;
    }
    std::set<long long> numbers;
    for (const SetSection& s : file.sections)
      if (auto n = SectionNumber(s.name, item)) numbers.insert(*n);
    std::vector<std::string> missing;
    for (long long n = 0; n < *count && n < file.lineCount; ++n)
      if (!numbers.count(n)) missing.push_back("[" + std::string(item) + std::to_string(n) + "]");
    std::vector<std::string> beyond;
    for (long long n : numbers)
      if (n >= *count) beyond.push_back("[" + std::string(item) + std::to_string(n) + "]");
    if (!missing.empty())
      Add(Severity::Error, "set-count", label,
          "[" + std::string(list) + "] Count=" + std::to_string(*count) + " but " + Plural(missing.size(), "section is", "sections are") +
              " missing (" + FewNames(missing) + ")");
    if (!beyond.empty())
      Add(Severity::Error, "set-count", label,
          "[" + std::string(list) + "] Count=" + std::to_string(*count) + " but " + Plural(beyond.size(), "section lies", "sections lie") +
              " beyond it (" + FewNames(beyond) + "), which the toolset does not read");
  }

  // Terrain and crosser names used without being declared, one finding per name.
  void CheckSetNames(const SetFile& file, const std::string& label) {
    std::map<std::string, std::vector<std::string>> terrains, crossers;
    auto useTerrain = [&](const std::string& name, std::string where) {
      if (!name.empty() && !Set().IsTerrain(name)) terrains[name].push_back(std::move(where));
    };
    useTerrain(Set().border, "[GENERAL] Border");
    useTerrain(Set().defaultTerrain, "[GENERAL] Default");
    useTerrain(Set().floor, "[GENERAL] Floor");
    for (const SetTile& tile : Set().tiles) {
      const std::string at = "[TILE" + std::to_string(tile.index) + "]";
      for (std::size_t c = 0; c < 4; ++c) {
        useTerrain(tile.corners[c], at + " " + std::string(kSetCorners[c]));
        if (!tile.edges[c].empty() && !Set().IsCrosser(tile.edges[c]))
          crossers[tile.edges[c]].push_back(at + " " + std::string(kSetEdges[c]));
      }
    }
    for (const SetSection& s : file.sections) {
      if (!SectionNumber(s.name, "PRIMARY RULE")) continue;
      for (std::string_view key : {"Placed", "Adjacent", "Changed"})
        if (const SetKey* k = s.Find(key)) useTerrain(k->value, "[" + s.name + "] " + std::string(key));
    }
    for (const auto& [name, where] : terrains)
      Add(Severity::Error, "set-undeclared", label,
          "terrain " + name + " is not declared in [TERRAIN TYPES] (" + Plural(where.size(), "use", "uses") + ": " +
              FewNames(where) + ")");
    for (const auto& [name, where] : crossers)
      Add(Severity::Error, "set-undeclared", label,
          "crosser " + name + " is not declared in [CROSSER TYPES] (" + Plural(where.size(), "use", "uses") + ": " +
              FewNames(where) + ")");
  }

  void CheckSetTiles(const SetFile& file, const std::string& label) {
    static constexpr std::string_view kRequired[] = {"Model", "TopLeft", "TopRight", "BottomLeft", "BottomRight"};
    static constexpr std::string_view kNumbers[] = {"TopLeftHeight", "TopRightHeight", "BottomLeftHeight",
                                                   "BottomRightHeight", "MainLight1", "MainLight2", "SourceLight1",
                                                   "SourceLight2", "AnimLoop1", "AnimLoop2", "AnimLoop3", "Doors",
                                                   "Sounds", "Orientation"};
    static constexpr std::string_view kExpected[] = {"WalkMesh", "Top", "Right", "Bottom", "Left", "PathNode", "ImageMap2D"};
    std::map<std::string, std::vector<std::string>> missing, notNumbers, missingExpected;
    bool anyHeight = false;
    for (const SetTile& tile : Set().tiles) {
      const std::string at = "[TILE" + std::to_string(tile.index) + "]";
      const SetSection& s = *tile.section;
      for (std::string_view key : kRequired)
        if (!s.Find(key) || s.Find(key)->value.empty()) missing[std::string(key)].push_back(at);
      for (std::string_view key : kNumbers) {
        const SetKey* k = s.Find(key);
        if (!k) missingExpected[std::string(key)].push_back(at);
        else if (!SetNumber(k->value)) notNumbers[std::string(key)].push_back(at);
      }
      for (std::string_view key : kExpected)
        if (!s.Find(key)) missingExpected[std::string(key)].push_back(at);
      if (const SetKey* k = s.Find("Orientation"); k && SetNumber(k->value)) {
        const long long o = *SetNumber(k->value);
        if (o != 0 && o != 90 && o != 180 && o != 270)
          Add(Severity::Error, "set-tile-key", label, at + " Orientation=" + k->value + " is not 0, 90, 180 or 270");
      }
      for (int h : tile.heights) anyHeight = anyHeight || h != 0;
      for (int h : tile.heights)
        if (h < 0) {
          Add(Severity::Warning, "set-height", label, at + " has a corner height below 0");
          break;
        }
      for (int d = 0; d < tile.doors; ++d) {
        const std::string door = "TILE" + std::to_string(tile.index) + "DOOR" + std::to_string(d);
        const SetSection* ds = file.Find(door);
        if (!ds) {
          Add(Severity::Error, "set-doors", label, at + " Doors=" + std::to_string(tile.doors) + " but [" + door + "] is missing");
          continue;
        }
        for (std::string_view key : {"Type", "X", "Y", "Z", "Orientation"})
          if (!ds->Find(key)) Add(Severity::Error, "set-doors", label, "[" + door + "] has no " + std::string(key));
      }
      CheckTileResources(tile, label, at);
    }
    for (const auto& [key, tiles] : missing)
      Add(Severity::Error, "set-tile-key", label,
          Plural(tiles.size(), "tile has", "tiles have") + " no " + key + " (" + FewNames(tiles) + ")");
    for (const auto& [key, tiles] : notNumbers)
      Add(Severity::Error, "set-tile-key", label,
          Plural(tiles.size(), "tile's ", "tiles' ") + key + " is no number (" + FewNames(tiles) + ")");
    for (const auto& [key, tiles] : missingExpected)
      Add(Severity::Warning, "set-tile-key", label,
          Plural(tiles.size(), "tile has", "tiles have") + " no " + key + " (" + FewNames(tiles) + ")");
    if (Set().hasHeightTransition && !anyHeight && !Set().tiles.empty())
      Add(Severity::Warning, "set-height", label,
          "HasHeightTransition=1 but no tile has a corner above height 0, so raise and lower have no tile to place");
    if (!Set().hasHeightTransition && anyHeight)
      Add(Severity::Warning, "set-height", label,
          "tiles have corner heights but HasHeightTransition=0, so the toolset never places them");
  }

  void CheckTileResources(const SetTile& tile, const std::string& label, const std::string& at) {
    if (!tile.model.empty() && CheckName(tile.model, label, at, " Model")) {
      tileModels_.insert(LowerName(tile.model));
      if (!Has(tile.model, "mdl")) missingModels_[LowerName(tile.model)].push_back(at);
      else if (!Has(tile.model, "wok")) missingWalkmeshes_[LowerName(tile.model)].push_back(at);
    }
    if (!tile.imageMap.empty() && CheckName(tile.imageMap, label, at, " ImageMap2D") &&
        !Has(tile.imageMap, "tga") && !Has(tile.imageMap, "dds"))
      missingMinimaps_[LowerName(tile.imageMap)].push_back(at);
  }

  void CheckSetGroups(const std::string& label) {
    for (const auto& [model, tiles] : missingModels_)
      Add(Severity::Error, "set-model", label,
          "model " + model + " is in no archive (named by " + FewNames(tiles) + ")" +
              (baseFull_.empty() && baseBare_.empty() ? "" : " nor in the base list"));
    for (const auto& [model, tiles] : missingWalkmeshes_)
      Add(Severity::Error, "set-walkmesh", label,
          "walkmesh " + model + ".wok is in no archive (the tile of " + FewNames(tiles) + ")");
    for (const auto& [image, tiles] : missingMinimaps_)
      Add(Severity::Warning, "set-minimap", label,
          "minimap " + image + " has no .tga or .dds (named by " + Plural(tiles.size(), "tile", "tiles") + ": " +
              FewNames(tiles) + "); the area map shows nothing there");

    const int tileCount = static_cast<int>(Set().tiles.size());
    std::vector<std::string> blankNames;
    for (const SetGroup& g : Set().groups) {
      const std::string at = "[GROUP" + std::to_string(g.index) + "]";
      const SetSection& s = *g.section;
      if (g.rows < 1 || g.columns < 1) {
        Add(Severity::Error, "set-group", label,
            at + " has Rows=" + std::to_string(g.rows) + " and Columns=" + std::to_string(g.columns) + "; both must be 1 or more");
        continue;
      }
      if (g.name.empty()) Add(Severity::Warning, "set-group", label, at + " has no Name");
      else if (g.name.find_first_of(" \t") != std::string::npos) blankNames.push_back(at + " " + g.name);
      if (g.tiles.size() != static_cast<std::size_t>(g.rows) * static_cast<std::size_t>(g.columns)) {
        Add(Severity::Error, "set-group", label, at + " is larger than the file could list");
        continue;
      }
      std::vector<std::string> missing, outside;
      for (std::size_t k = 0; k < g.tiles.size(); ++k) {
        if (!s.Find("Tile" + std::to_string(k))) missing.push_back("Tile" + std::to_string(k));
        else if (g.tiles[k] < -1 || g.tiles[k] >= tileCount)
          outside.push_back("Tile" + std::to_string(k) + "=" + std::to_string(g.tiles[k]));
      }
      if (!missing.empty())
        Add(Severity::Error, "set-group", label,
            at + " of " + std::to_string(g.rows) + " x " + std::to_string(g.columns) + " lacks " + FewNames(missing));
      if (!outside.empty())
        Add(Severity::Error, "set-group", label,
            at + " names tiles outside 0 … " + std::to_string(tileCount - 1) + " (" + FewNames(outside) + ")");
      if (!g.tiles.empty() && g.tiles[0] == -1 && s.Find("Tile0"))
        Add(Severity::Error, "set-group", label, at + " Tile0 (the bottom-left tile) is -1; the toolset crashes placing it");
      CheckGroupSeams(g, label, at);
    }
    if (!blankNames.empty())
      Add(Severity::Warning, "set-group", label,
          Plural(blankNames.size(), "group's Name has", "groups' Names have") + " blanks; a group's name is one word (" +
              FewNames(blankNames) + ")");
  }

  const SetTile* TileAt(const SetGroup& g, int row, int column) const {
    const int t = g.tiles[static_cast<std::size_t>(row * g.columns + column)];
    return t >= 0 && t < static_cast<int>(Set().tiles.size()) ? &Set().tiles[static_cast<std::size_t>(t)] : nullptr;
  }

  // Neighbouring cells of a group share their corners: the same terrain at the same height.
  void CheckGroupSeams(const SetGroup& g, const std::string& label, const std::string& at) {
    enum { TL, TR, BL, BR };
    std::vector<std::string> faults;
    auto compare = [&](const SetTile& a, int ca, const SetTile& b, int cb) {
      if (a.orientation != 0 || b.orientation != 0) return;
      if (!SameName(a.corners[static_cast<std::size_t>(ca)], b.corners[static_cast<std::size_t>(cb)]) ||
          a.heights[static_cast<std::size_t>(ca)] != b.heights[static_cast<std::size_t>(cb)])
        faults.push_back("[TILE" + std::to_string(a.index) + "] " + std::string(kSetCorners[static_cast<std::size_t>(ca)]) +
                         " and [TILE" + std::to_string(b.index) + "] " + std::string(kSetCorners[static_cast<std::size_t>(cb)]));
    };
    for (int r = 0; r < g.rows; ++r)
      for (int c = 0; c < g.columns; ++c) {
        const SetTile* here = TileAt(g, r, c);
        if (!here) continue;
        if (c + 1 < g.columns)
          if (const SetTile* right = TileAt(g, r, c + 1)) {
            compare(*here, TR, *right, TL);
            compare(*here, BR, *right, BL);
          }
        if (r + 1 < g.rows)
          if (const SetTile* up = TileAt(g, r + 1, c)) {
            compare(*here, TL, *up, BL);
            compare(*here, TR, *up, BR);
          }
      }
    if (!faults.empty())
      Add(Severity::Warning, "set-group-seam", label,
          at + ": " + Plural(faults.size(), "shared corner differs", "shared corners differ") + " in terrain or height (" +
              FewNames(faults, 2) + ")");
  }

  // --- the palettes --------------------------------------------------------

  void CheckPalettes() {
    const Located* standard = Find(Cur().name + "palstd", "itp");
    if (!standard) {
      if (!Has(Cur().name + "palstd", "itp"))
        Add(Severity::Error, "palette-missing", Cur().label,
            "no " + LowerName(Cur().name) + "palstd.itp: the toolset has no tiles to paint with");
    } else if (auto doc = ReadPalette(*standard)) {
      CheckStandardPalette(*doc, Label(*standard));
    }
    const Located* tiles = Find(Cur().name + "pal", "itp");
    if (!tiles) {
      if (!Has(Cur().name + "pal", "itp"))
        Add(Severity::Warning, "palette-missing", Cur().label, "no " + LowerName(Cur().name) + "pal.itp");
    } else if (auto doc = ReadPalette(*tiles)) {
      const std::string label = Label(*tiles);
      CheckBranches(doc->root, label);
      const GffFieldValue* ref = doc->root.Find("TILESETRESREF");
      if (!ref || !SameName(ref->text, Cur().name))
        Add(Severity::Error, "palette-tileset", label,
            "TILESETRESREF is " + (ref ? ref->text : std::string("missing")) + ", not the tileset " + LowerName(Cur().name));
      const GffFieldValue* type = doc->root.Find("RESTYPE");
      if (!type || type->integer != kTypeSet)
        Add(Severity::Error, "palette-tileset", label, "RESTYPE is not 2013 (a .set)");
    }
  }

  std::optional<GffDocument> ReadPalette(const Located& at) {
    auto bytes = files_[at.file].Read(Entry(at));
    if (!bytes) return std::nullopt;
    auto doc = ReadGff(*bytes);
    if (!doc) {
      Add(Severity::Error, "palette-gff", Label(at), "no GFF: " + doc.error().Text());
      return std::nullopt;
    }
    if (doc->fileType != "ITP " || doc->version != "V3.2")
      Add(Severity::Error, "palette-gff", Label(at),
          "file type \"" + doc->fileType + "\" version \"" + doc->version + "\", not \"ITP \" \"V3.2\"");
    return std::move(doc).value();
  }

  // The three branches: Features (ID 0), Groups (ID 1), Terrain (ID 2). The
  // MAIN list, or none when it is missing.
  const GffFieldValue* CheckBranches(const GffStructValue& root, const std::string& label) {
    const GffFieldValue* main = root.Find("MAIN");
    if (!main || main->type != 15) {
      Add(Severity::Error, "palette-branch", label, "no MAIN list");
      return nullptr;
    }
    if (main->structs.size() != 3) {
      Add(Severity::Error, "palette-branch", label,
          "MAIN has " + Plural(main->structs.size(), "branch", "branches") + ", not Features, Groups and Terrain");
      return main;
    }
    for (std::int64_t k = 0; k < 2; ++k) {
      const GffFieldValue* id = main->structs[static_cast<std::size_t>(k)].Find("ID");
      if (!id || id->integer != k)
        Add(Severity::Error, "palette-branch", label,
            std::string(k == 0 ? "the Features" : "the Groups") + " branch (MAIN " + std::to_string(k) + ") has ID " +
                (id ? std::to_string(id->integer) : std::string("none")) + ", not " + std::to_string(k));
    }
    const GffFieldValue* id = main->structs[2].Find("ID");
    if (!id || id->integer != 2)
      Add(Severity::Error, "palette-paint-id", label,
          "the Terrain branch (MAIN 2) has ID " + (id ? std::to_string(id->integer) : std::string("none")) +
              ", not 2: the toolset's painting finds nothing");
    return main;
  }

  bool IsTileResRef(std::string_view ref) const {
    if (tileModels_.count(LowerName(ref))) return true;
    for (const SetGroup& g : Set().groups)
      if (SameName(g.name, ref)) return true;
    return Has(ref, "mdl");
  }

  void CheckStandardPalette(const GffDocument& doc, const std::string& label) {
    const GffFieldValue* main = CheckBranches(doc.root, label);
    if (!main || main->structs.size() != 3) return;
    std::vector<std::string> unknownTiles, unknownPaint;
    // Features and groups name tiles; their folders may nest.
    for (std::size_t b = 0; b < 2; ++b)
      WalkPalette(main->structs[b], 0, [&](const GffStructValue& entry, std::string_view ref) {
        (void)entry;
        if (CheckName(ref, label, "a palette entry") && !IsTileResRef(ref)) unknownTiles.emplace_back(ref);
      });
    // The terrain branch paints terrains and crossers, with the eraser and
    // raise/lower; folders that paint must be ID 2 (ID 3 places tiles only).
    CheckPaintFolder(main->structs[2], label, unknownPaint, 0);
    if (!unknownTiles.empty())
      Add(Severity::Error, "palette-resref", label,
          Plural(unknownTiles.size(), "feature or group entry names", "feature or group entries name") +
              " no tile of the .set (" + FewNames(unknownTiles) + ")");
    if (!unknownPaint.empty())
      Add(Severity::Error, "palette-resref", label,
          Plural(unknownPaint.size(), "terrain entry names", "terrain entries name") +
              " no terrain or crosser of the .set (" + FewNames(unknownPaint) + ")");
  }

  template <class Visit>
  void WalkPalette(const GffStructValue& folder, int depth, Visit&& visit) {
    const GffFieldValue* list = folder.Find("LIST");
    if (!list || depth > 16) return;
    for (const GffStructValue& entry : list->structs) {
      if (entry.Find("LIST")) {
        WalkPalette(entry, depth + 1, visit);
        continue;
      }
      if (const GffFieldValue* ref = entry.Find("RESREF")) visit(entry, ref->text);
    }
  }

  void CheckPaintFolder(const GffStructValue& folder, const std::string& label, std::vector<std::string>& unknown, int depth) {
    const GffFieldValue* list = folder.Find("LIST");
    if (!list || depth > 16) return;
    for (const GffStructValue& entry : list->structs) {
      if (entry.Find("LIST")) {
        // A sub-folder: painting works only from ID 2; ID 3 lists tiles to place.
        const GffFieldValue* id = entry.Find("ID");
        bool paints = false;
        WalkPalette(entry, depth + 1, [&](const GffStructValue&, std::string_view ref) {
          paints = paints || Set().IsTerrain(ref) || Set().IsCrosser(ref);
        });
        if (paints && (!id || id->integer != 2))
          Add(Severity::Error, "palette-paint-id", label,
              "a terrain folder" + (entry.Find("NAME") ? " (" + entry.Find("NAME")->text + ")" : std::string()) +
                  " paints terrains with ID " + (id ? std::to_string(id->integer) : std::string("none")) +
                  ", not 2: painting from it does nothing");
        CheckPaintFolder(entry, label, unknown, depth + 1);
        continue;
      }
      const GffFieldValue* ref = entry.Find("RESREF");
      if (!ref) continue;
      const std::string& name = ref->text;
      if (!CheckName(name, label, "a palette entry")) continue;
      if (SameName(name, "eraser") || SameName(name, "raiselower")) continue;
      if (Set().IsTerrain(name) || Set().IsCrosser(name) || IsTileResRef(name)) continue;
      unknown.push_back(name);
    }
  }

  // --- models and walkmeshes --------------------------------------------------

  // A model or walkmesh read and parsed; a thread of the pool may do it.
  struct Parsed {
    std::optional<std::string> unreadable;  // why it cannot be read
    bool binary = false;
    std::optional<Result<AsciiModel>> model;  // none of a binary model
    std::size_t bytes = 0;                    // of its text
  };
  Parsed ReadParsed(const Located& at, bool parseBinary) const {
    Parsed parsed;
    auto text = files_[at.file].ReadText(Entry(at));
    if (!text) {
      parsed.unreadable = text.error().reason;
      return parsed;
    }
    parsed.bytes = text->size();
    parsed.binary = IsBinaryModel(*text);
    if (parseBinary || !parsed.binary) parsed.model.emplace(ParseAsciiModel(*text));
    return parsed;
  }
  // What the mesh check counts of a node's lists.
  struct MeshCounts {
    std::size_t verts = 0, tverts = 0, faces = 0;
    std::size_t badVerts = 0, badTverts = 0;  // face corners naming none
  };
  static MeshCounts CountsOf(const MdlNode& node) {
    MeshCounts counts{node.verts.size(), node.tverts.size(), node.faces.size(), 0, 0};
    for (const MdlFace& f : node.faces) {
      for (std::int32_t v : f.v) counts.badVerts += v < 0 || static_cast<std::size_t>(v) >= node.verts.size();
      if (!node.tverts.empty())
        for (std::int32_t t : f.t) counts.badTverts += t < 0 || static_cast<std::size_t>(t) >= node.tverts.size();
    }
    return counts;
  }
  // Lets a parsed model's lists go, where they were made, once measured.
  static void Thin(Parsed& parsed) {
    if (!parsed.model || !*parsed.model) return;
    for (MdlNode& node : (*parsed.model)->nodes) {
      node.verts = {};
      node.faces = {};
      node.tverts = {};
      node.aabb = {};
    }
  }
  // A model with the counts of its nodes and, of a tile with a walkmesh, the
  // walkmesh file of its tile and what its check measures; the lists of the
  // nodes are let go.
  struct ParsedModel {
    Parsed model;
    std::optional<Parsed> wok;  // of a tile whose .wok is there
    std::optional<WalkmeshMeasure> measure;
    std::vector<MeshCounts> counts;  // of each node
    std::vector<Finding> tree;       // of its node tree
  };
  ParsedModel ReadModel(const Located& at) const {
    ParsedModel parsed{ReadParsed(at, false), std::nullopt, std::nullopt, {}, {}};
    const std::string& resRef = Entry(at).resRef;
    if (!parsed.model.model || !*parsed.model.model) return parsed;
    const AsciiModel& model = **parsed.model.model;
    CheckTree(model, Label(at), parsed.tree);
    for (const MdlNode& node : model.nodes) parsed.counts.push_back(CountsOf(node));
    const MdlNode* walk = model.Walkmesh();
    if (walk && tileModels_.count(LowerName(resRef)) > 0) {
      if (const Located* wok = Find(resRef, "wok")) parsed.wok = ReadParsed(*wok, true);
      const MdlNode* wokWalk = nullptr;
      if (parsed.wok && parsed.wok->model && *parsed.wok->model) wokWalk = (*parsed.wok->model)->Walkmesh();
      parsed.measure = MeasureWalkmesh(model, *walk, wokWalk);
      if (parsed.wok) Thin(*parsed.wok);
    }
    Thin(parsed.model);
    return parsed;
  }
  // False, with the error Text gives, when it could not be read.
  bool Readable(const Located& at, const Parsed& parsed) {
    if (!parsed.unreadable) return true;
    Add(Severity::Error, "erf-offset", Label(at), "cannot be read: " + *parsed.unreadable);
    return false;
  }

  // The models are read, parsed and measured on the check's threads, ahead
  // of their turn, in runs of about kRunBytes (one model, when it is
  // larger), and checked in order on this one.
  void CheckModels() {
    constexpr std::size_t kTextAhead = std::size_t{32} << 20;
    constexpr std::uint64_t kRunBytes = std::uint64_t{1} << 20;
    const std::vector<Located> models = OfType(kTypeMdl);
    std::vector<std::size_t> runs;  // where each run starts
    std::uint64_t bytes = kRunBytes;
    for (std::size_t i = 0; i < models.size(); ++i) {
      if (bytes >= kRunBytes) {
        runs.push_back(i);
        bytes = 0;
      }
      bytes += Entry(models[i]).size;
    }
    runs.push_back(models.size());
    const unsigned threads = std::max(1u, threads_);
    // Runs checked are let go on the threads of the pool, which made them,
    // not on this one.
    std::mutex spentMutex;
    std::vector<std::vector<ParsedModel>> spent;
    (void)MakeInOrder<std::vector<ParsedModel>>(
        runs.size() - 1, threads, {},
        [&](std::size_t r) {
          std::vector<std::vector<ParsedModel>> done;
          {
            std::lock_guard lock(spentMutex);
            done.swap(spent);
          }
          done.clear();
          std::vector<ParsedModel> run;
          for (std::size_t i = runs[r]; i < runs[r + 1]; ++i) run.push_back(ReadModel(models[i]));
          return run;
        },
        [&](std::size_t r, std::vector<ParsedModel> run) {
          for (std::size_t i = runs[r]; i < runs[r + 1]; ++i) CheckModel(models[i], run[i - runs[r]]);
          if (threads > 1) {
            std::lock_guard lock(spentMutex);
            spent.push_back(std::move(run));
          }
          return true;
        },
        threads, kTextAhead,
        [](const std::vector<ParsedModel>& run) {
          std::size_t held = 0;
          for (const ParsedModel& parsed : run) held += parsed.model.bytes + (parsed.wok ? parsed.wok->bytes : 0);
          return held;
        });
    for (std::uint16_t type : {kTypeDwk, kTypePwk})
      for (const Located& at : OfType(type)) CheckPlaceableWalkmesh(at);
  }

  // A placeable's (or door's) walkmesh: it parses, its faces name its
  // vertices and materials 0 … 17, and its model is there.
  void CheckPlaceableWalkmesh(const Located& at) {
    const std::string label = Label(at);
    const std::string resRef = Entry(at).resRef;
    if (!Has(resRef, "mdl")) Add(Severity::Error, "pwk-model", label, "no model " + LowerName(resRef) + ".mdl for this walkmesh");
    auto text = Text(at);
    if (!text) return;
    if (IsBinaryModel(*text)) return;
    auto parsed = ParseAsciiNodes(*text);
    if (!parsed) {
      Add(Severity::Error, "pwk-parse", label, parsed.error().reason);
      return;
    }
    std::size_t bad = 0, badMaterial = 0, faces = 0;
    for (const MdlNode& node : parsed->nodes) {
      for (const MdlFace& f : node.faces) {
        ++faces;
        for (std::int32_t v : f.v) bad += v < 0 || static_cast<std::size_t>(v) >= node.verts.size();
        badMaterial += f.material < 0 || f.material > kMaterialLimit;
      }
    }
    if (faces == 0) Add(Severity::Warning, "pwk-mesh", label, "the walkmesh has no face");
    if (bad > 0)
      Add(Severity::Error, "pwk-mesh", label,
          Plural(bad, "face corner names a vertex", "face corners name vertices") + " outside its node's vertices");
    if (badMaterial > 0)
      Add(Severity::Error, "pwk-mesh", label, Plural(badMaterial, "face has a material", "faces have materials") + " outside 0 … 17");
  }

  void CheckModel(const Located& at, ParsedModel& read) {
    const std::string label = Label(at);
    const std::string resRef = Entry(at).resRef;
    if (!Readable(at, read.model)) return;
    if (read.model.binary) {
      Add(Severity::Note, "model-binary", label, "a compiled model: its contents are not checked");
      return;
    }
    const Result<AsciiModel>& parsed = *read.model.model;
    if (!parsed) {
      Add(Severity::Error, "model-parse", label, parsed.error().reason);
      return;
    }
    const AsciiModel& model = *parsed;
    if (!SameName(model.name, resRef))
      Add(Severity::Error, "model-name", label, "newmodel " + model.name + " is not the resource's name " + resRef);
    else if (model.name != resRef)
      Add(Severity::Warning, "model-name", label, "newmodel " + model.name + " differs from the resource's name in case");
    findings_.insert(findings_.end(), std::make_move_iterator(read.tree.begin()), std::make_move_iterator(read.tree.end()));
    CheckMeshes(model, label, read.counts);
    const bool tile = tileModels_.count(LowerName(resRef)) > 0;
    if (tile && model.classification != "tile")
      Add(Severity::Error, "model-classification", label,
          "a tile of the .set with classification " + (model.classification.empty() ? std::string("none") : model.classification) +
              ", not tile");
    if (tile) CheckTileWalkmesh(model, resRef, label, read);
  }

  // The findings of a model's node tree, into out (a thread of the pool may
  // make them: the findings are sorted in the end).
  static void CheckTree(const AsciiModel& model, const std::string& label, std::vector<Finding>& out) {
    auto Add = [&](Severity severity, std::string_view rule, std::string resource, std::string message) {
      out.push_back({severity, std::string(rule), std::move(resource), std::move(message)});
    };
    std::unordered_set<std::string> names;
    std::vector<std::string> duplicates, orphans;
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
      const MdlNode& node = model.nodes[i];
      const std::string lower = LowerName(node.name);
      if (!names.insert(lower).second) duplicates.push_back(node.name);
      if (i == 0) {
        if (node.parent != "NULL") orphans.push_back(node.name + " (the root, whose parent must be NULL)");
        continue;
      }
      if (node.parent.empty() || node.parent == "NULL" || !names.count(LowerName(node.parent)) ||
          LowerName(node.parent) == lower)
        orphans.push_back(node.name + " (parent " + (node.parent.empty() ? std::string("none") : node.parent) + ")");
    }
    if (model.nodes.empty()) Add(Severity::Error, "model-tree", label, "the geometry has no node");
    if (!duplicates.empty())
      Add(Severity::Error, "model-tree", label, Plural(duplicates.size(), "node name is", "node names are") +
                                                    " used twice (" + FewNames(duplicates) + ")");
    if (!orphans.empty())
      Add(Severity::Error, "model-tree", label,
          Plural(orphans.size(), "node's parent is", "nodes' parents are") + " no earlier node (" + FewNames(orphans, 2) + ")");
    if (!model.nodes.empty() && !SameName(model.nodes[0].name, model.name))
      Add(Severity::Warning, "model-tree", label, "the root node " + model.nodes[0].name + " is not named after the model");
  }

  void CheckMeshes(const AsciiModel& model, const std::string& label, const std::vector<MeshCounts>& counts) {
    std::map<std::string, std::vector<std::string>> missingBitmaps;
    std::vector<std::string> emptyBitmaps;
    for (std::size_t n = 0; n < model.nodes.size(); ++n) {
      const MdlNode& node = model.nodes[n];
      if (!node.IsMesh()) continue;
      const MeshCounts& count = counts[n];
      if (count.badVerts > 0)
        Add(Severity::Error, "model-mesh", label,
            "node " + node.name + ": " + Plural(count.badVerts, "face corner names a vertex", "face corners name vertices") +
                " outside its " + Plural(count.verts, "vertex", "vertices"));
      if (count.badTverts > 0)
        Add(Severity::Error, "model-mesh", label,
            "node " + node.name + ": " +
                Plural(count.badTverts, "face corner names a texture vertex", "face corners name texture vertices") +
                " outside its " + std::to_string(count.tverts));
      if (count.faces > kFaceLimit)
        Add(Severity::Error, "model-face-limit", label,
            "node " + node.name + " has " + std::to_string(count.faces) + " faces; one mesh holds at most 10922");
      if (node.type == "aabb" || !node.hasBitmap) continue;
      if (node.bitmap.empty()) {
        emptyBitmaps.push_back(node.name);
      } else if (!SameName(node.bitmap, "NULL") && CheckName(node.bitmap, label, "node ", node.name) &&
                 !Has(node.bitmap, "tga") && !Has(node.bitmap, "dds") && !Has(node.bitmap, "plt")) {
        missingBitmaps[node.bitmap].push_back(node.name);
      }
    }
    for (const auto& [bitmap, nodes] : missingBitmaps)
      Add(Severity::Error, "model-bitmap", label,
          "bitmap " + bitmap + " has no .tga or .dds (" + Plural(nodes.size(), "node", "nodes") + ": " + FewNames(nodes) + ")");
    if (!emptyBitmaps.empty())
      Add(Severity::Warning, "model-bitmap", label,
          Plural(emptyBitmaps.size(), "node's bitmap names", "nodes' bitmaps name") + " nothing; write NULL for none (" +
              FewNames(emptyBitmaps) + ")");
  }

  void CheckTileWalkmesh(const AsciiModel& model, const std::string& resRef, const std::string& label,
                         const ParsedModel& read) {
    const MdlNode* walk = model.Walkmesh();
    if (!walk) {
      Add(Severity::Error, "walkmesh-missing", label, "a tile without an aabb node: nothing can walk on it");
      return;
    }
    const WalkmeshMeasure& measure = *read.measure;
    if (const Located* at = Find(resRef, "wok"); at && read.wok) {
      const std::string wokLabel = Label(*at);
      if (Readable(*at, *read.wok)) {
        const Result<AsciiModel>& parsed = *read.wok->model;
        if (!parsed) {
          Add(Severity::Error, "walkmesh-parse", wokLabel, parsed.error().reason);
        } else if (!parsed->Walkmesh()) {
          Add(Severity::Error, "walkmesh-parse", wokLabel, "no aabb node");
        } else if (measure.difference) {
          Add(Severity::Error, "walkmesh-wok", wokLabel, "differs from the aabb node of " + LowerName(resRef) + ".mdl: " + *measure.difference);
          if (measure.wokFault) Add(Severity::Error, "walkmesh-aabb", wokLabel, *measure.wokFault);
        }
      }
    }
    if (measure.fault) Add(Severity::Error, "walkmesh-aabb", label, *measure.fault);

    if (measure.outside > 0)
      Add(Severity::Error, "walkmesh-bounds", label,
          Plural(measure.outside, "walkmesh vertex lies", "walkmesh vertices lie") + " outside -5 … 5 m (as far as " +
              Fixed(measure.farthest) + " m); the tile's walkmesh must stay in its square");

    for (const auto& [material, count] : measure.badMaterials)
      Add(Severity::Error, "walkmesh-material", label,
          Plural(count, "face has", "faces have") + " material " + std::to_string(material) + ", outside 0 … 17");

    if (measure.holes >= kCoverageQuiet)
      Add(Severity::Warning, "walkmesh-hole", label,
          Fixed(measure.holes * kCellArea) + " m² of visible ground has no walkmesh under it; creatures there fly up or stop");
    if (measure.open >= kCoverageQuiet)
      Add(Severity::Warning, "walkmesh-coverage", label,
          "the walkmesh leaves " + Fixed(measure.open * kCellArea) + " m² of the 100 m² square uncovered");
    profiles_[LowerName(resRef)] = measure.profile;
  }

  // --- group seams ------------------------------------------------------

  void CheckSeams() {
    for (const SetGroup& g : Set().groups) {
      if (g.rows < 1 || g.columns < 1 || g.tiles.size() != static_cast<std::size_t>(g.rows) * static_cast<std::size_t>(g.columns))
        continue;
      for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.columns; ++c) {
          const SetTile* here = TileAt(g, r, c);
          if (!here) continue;
          if (c + 1 < g.columns) CompareEdges(g, *here, 0, TileAt(g, r, c + 1), 1);
          if (r + 1 < g.rows) CompareEdges(g, *here, 2, TileAt(g, r + 1, c), 3);
        }
    }
  }

  // Edge ea of tile a (+x or +y) meets edge eb of tile b (-x or -y).
  void CompareEdges(const SetGroup& g, const SetTile& a, std::size_t ea, const SetTile* b, std::size_t eb) {
    if (!b || a.orientation != 0 || b->orientation != 0) return;
    auto pa = profiles_.find(LowerName(a.model));
    auto pb = profiles_.find(LowerName(b->model));
    if (pa == profiles_.end() || pb == profiles_.end()) return;
    CompareProfiles(g, a, ea, pa->second.walkmesh, *b, eb, pb->second.walkmesh, "seam-walkmesh", "walkmeshes");
    CompareProfiles(g, a, ea, pa->second.ground, *b, eb, pb->second.ground, "seam-ground", "visible ground");
  }

  void CompareProfiles(const SetGroup& g, const SetTile& a, std::size_t ea, const EdgeProfile& pa, const SetTile& b,
                       std::size_t eb, const EdgeProfile& pb, std::string_view rule, std::string_view what) {
    float worst = 0;
    int worstAt = -1, count = 0;
    for (int k = 0; k < kEdgeSamples; ++k) {
      const auto& za = pa[ea][static_cast<std::size_t>(k)];
      const auto& zb = pb[eb][static_cast<std::size_t>(k)];
      if (!za || !zb) continue;
      const float d = std::fabs(*za - *zb);
      if (d > kSeamTolerance) {
        ++count;
        if (d > worst) {
          worst = d;
          worstAt = k;
        }
      }
    }
    if (count == 0) return;
    const std::string along = ea == 0 ? "y" : "x";
    Add(Severity::Warning, rule, Cur().label,
        "[GROUP" + std::to_string(g.index) + "]: the " + std::string(what) + " of " + LowerName(a.model) + " and " +
            LowerName(b.model) + " do not meet along their shared edge (" +
            Plural(static_cast<std::size_t>(count), "point", "points") + " apart by more than 1 cm, at most " +
            Fixed(worst) + " m at " + along + "=" + Fixed(EdgeSampleAt(worstAt)) + ")");
  }

  // --- textures ---------------------------------------------------------

  void CheckTextures() {
    for (const Located& at : OfType(kTypeTga)) {
      const ErfEntry& entry = Entry(at);
      auto head = files_[at.file].Read(entry, static_cast<std::uint32_t>(kTgaHeaderSize));
      if (!head) continue;
      auto header = ReadTgaHeader(*head, entry.size);
      if (!header) {
        Add(Severity::Error, "texture-header", Label(at), "not an image the game loads: " + header.error().reason);
        continue;
      }
      const unsigned w = header->width, h = header->height;
      const bool power = (w & (w - 1)) == 0 && (h & (h - 1)) == 0;
      if (w != h || !power)
        Add(Severity::Warning, "texture-size", Label(at),
            std::to_string(w) + " x " + std::to_string(h) + " pixels; textures should be square powers of two");
    }
  }

  // --- placeables.2da ------------------------------------------------------

  void CheckPlaceables(const Located& at) {
    const std::string label = Label(at);
    auto text = Text(at);
    if (!text) return;
    auto table = ParseTwoDa(*text);
    if (!table) {
      Add(Severity::Error, "twoda-parse", label, table.error().reason);
      return;
    }
    const int model = table->Column("ModelName");
    for (std::string_view column : {"ModelName", "SoundAppType"})
      if (table->Column(column) < 0)
        Add(Severity::Error, "twoda-columns", label, "no " + std::string(column) + " column; the game needs it");
    if (table->Column("Label") < 0) Add(Severity::Warning, "twoda-columns", label, "no Label column");
    if (model < 0) return;

    // The rows the HAK adds: from the first whose model it holds. Rows
    // before it are the base game's (checked only against a base list).
    std::optional<std::size_t> firstOwn;
    for (std::size_t r = 0; r < table->rows.size() && !firstOwn; ++r) {
      const auto& values = table->rows[r].values;
      if (static_cast<std::size_t>(model) < values.size() && !IsEmptyTwoDaValue(values[static_cast<std::size_t>(model)]) &&
          Find(values[static_cast<std::size_t>(model)], "mdl"))
        firstOwn = r;
    }
    const bool baseListed = !baseFull_.empty() || !baseBare_.empty();
    std::vector<std::string> missing, mislabelled, narrow;
    for (std::size_t r = 0; r < table->rows.size(); ++r) {
      const TwoDaRow& row = table->rows[r];
      const std::string where = "row " + std::to_string(r) + " (line " + std::to_string(row.line) + ")";
      const bool own = firstOwn && r >= *firstOwn;
      if (own && row.label != std::to_string(r)) mislabelled.push_back(row.label + " is row " + std::to_string(r));
      if (own && row.values.size() < table->columns.size()) narrow.push_back(where);
      if (static_cast<std::size_t>(model) >= row.values.size()) continue;
      const std::string& name = row.values[static_cast<std::size_t>(model)];
      if (IsEmptyTwoDaValue(name)) continue;
      if (!(own || baseListed)) continue;
      if (own && !CheckName(name, label, where, " ModelName")) continue;
      if (!Has(name, "mdl")) missing.push_back(name + " (" + where + ")");
    }
    if (!missing.empty())
      Add(Severity::Error, "twoda-model", label,
          Plural(missing.size(), "row names a model", "rows name models") + " in no archive (" + FewNames(missing) + ")");
    if (!mislabelled.empty())
      Add(Severity::Warning, "twoda-row-label", label,
          Plural(mislabelled.size(), "added row is", "added rows are") +
              " labelled with another number than the row the game counts (" + FewNames(mislabelled) + ")");
    if (!narrow.empty())
      Add(Severity::Warning, "twoda-row-width", label,
          Plural(narrow.size(), "added row has", "added rows have") + " fewer values than the " +
              std::to_string(table->columns.size()) + " columns (" + FewNames(narrow) + ")");
  }

  std::vector<ErfFile> files_;
  // Looked up by string_view without making a string.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::unordered_map<std::string, Located, NameHash, std::equal_to<>> byName_;
  std::unordered_set<std::string> baseFull_, baseBare_;
  unsigned threads_ = 1;
  std::vector<Finding> findings_;

  // Every .set of the archives, with the file its tileset's sections are in;
  // the checks of one set look at sets_[current_].
  struct SetState {
    SetFile file;
    Tileset tileset;
    std::string name, label;
  };
  std::vector<SetState> sets_;
  std::size_t current_ = 0;
  SetState& Cur() { return sets_[current_]; }
  const SetState& Cur() const { return sets_[current_]; }
  const Tileset& Set() const { return Cur().tileset; }
  std::unordered_set<std::string> tileModels_;  // of every set
  std::map<std::string, std::vector<std::string>> missingModels_, missingWalkmeshes_, missingMinimaps_;
  std::unordered_map<std::string, EdgeProfiles> profiles_;
  std::map<std::pair<std::string, std::string>, std::vector<std::string>> nameFaults_;  // (rule, resource \n name): uses
};

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c >= 0x7f) {
      // Bytes of names are not known to be UTF-8: each is written as the code point of its value.
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += ch;
    }
  }
  out += '"';
}

}  // namespace

std::string_view SeverityName(Severity severity) {
  switch (severity) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    case Severity::Note: return "note";
  }
  return "note";
}

std::size_t CheckReport::Count(Severity severity) const {
  return static_cast<std::size_t>(
      std::count_if(findings.begin(), findings.end(), [&](const Finding& f) { return f.severity == severity; }));
}

Result<CheckReport> CheckHaks(std::span<const std::filesystem::path> haks, const CheckOptions& options) {
  Checker checker(options);
  if (Status opened = checker.Open(haks); !opened) return opened.error();
  return checker.Run();
}

Result<CheckReport> CheckHakAt(int fd, const std::filesystem::path& path, const CheckOptions& options) {
  Checker checker(options);
  if (Status opened = checker.Adopt(fd, path); !opened) return opened.error();
  return checker.Run();
}

std::string FindingLine(const Finding& finding) {
  return std::string(SeverityName(finding.severity)) + " " + finding.rule + " " + finding.resource + ": " + finding.message;
}

std::string CountsText(const CheckReport& report) {
  return Plural(report.Count(Severity::Error), "error", "errors") + ", " +
         Plural(report.Count(Severity::Warning), "warning", "warnings") + ", " +
         Plural(report.Count(Severity::Note), "note", "notes") + " in " +
         Plural(report.resources, "resource", "resources");
}

std::string ReportJson(const CheckReport& report) {
  std::string out = "{\"files\":[";
  for (std::size_t i = 0; i < report.files.size(); ++i) {
    if (i) out += ',';
    AppendJsonString(out, report.files[i].string());
  }
  out += "],\"resources\":" + std::to_string(report.resources) + ",\"bytes\":" + std::to_string(report.bytes);
  out += ",\"errors\":" + std::to_string(report.Count(Severity::Error));
  out += ",\"warnings\":" + std::to_string(report.Count(Severity::Warning));
  out += ",\"notes\":" + std::to_string(report.Count(Severity::Note));
  out += ",\"findings\":[";
  for (std::size_t i = 0; i < report.findings.size(); ++i) {
    const Finding& f = report.findings[i];
    out += i ? ",\n" : "\n";
    out += "{\"severity\":";
    AppendJsonString(out, SeverityName(f.severity));
    out += ",\"rule\":";
    AppendJsonString(out, f.rule);
    out += ",\"resource\":";
    AppendJsonString(out, f.resource);
    out += ",\"message\":";
    AppendJsonString(out, f.message);
    out += '}';
  }
  out += "]}\n";
  return out;
}

std::vector<std::string> ParseBaseList(std::string_view text) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    names.emplace_back(line);
  }
  return names;
}

}  // namespace kn
