#include "project/ProjectFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "dsres/ByteReader.h"
#include "platform/Files.h"
#include "platform/Shell.h"

namespace kn {

namespace {

constexpr std::size_t kTileHeadSize = 44;
constexpr std::size_t kNodeHeadSizeV01 = 112;
constexpr std::size_t kNodeHeadSizeV02 = 116;
constexpr std::size_t kPlaceableSize = 119;
constexpr std::size_t kPersistedAspectName = 47;

// Field widths of the records.
constexpr std::size_t kHakNameField = 32;
constexpr std::size_t kPrefixField = 5;
constexpr std::size_t kNameField = 20;
constexpr std::size_t kMeshNameField = 50;
constexpr std::size_t kTextureSetField = 10;

bool ReadTile(ByteReader& in, bool v02, Tile& tile) {
  tile.name = in.FixedText(kNameField);
  std::int32_t nodeCount = in.I32();
  tile.isTerrain = in.I32();
  tile.columns = in.I32();
  tile.rows = in.I32();
  tile.originColumn = in.I32();
  tile.originRow = in.I32();
  if (in.Failed()) return false;
  // Negative dimensions describe no grid; the writer never produces them.
  if (tile.columns < 0 || tile.rows < 0) return false;
  if (tile.columns != 0 && tile.rows != 0) {
    std::int64_t count = (std::int64_t{tile.rows} + 1) * (std::int64_t{tile.columns} + 1);
    if (!in.Fits(count, 4)) return false;
    tile.heights.resize(static_cast<std::size_t>(count));
    for (auto& h : tile.heights) h = in.I32();
  }
  const std::size_t nodeHead = v02 ? kNodeHeadSizeV02 : kNodeHeadSizeV01;
  if (!in.Fits(nodeCount, nodeHead)) return false;
  tile.nodes.resize(static_cast<std::size_t>(nodeCount));
  for (auto& node : tile.nodes) {
    node.faceCount = in.I32();
    node.position = ReadVec3(in);
    node.rotation = ReadMat3(in);
    node.meshName = in.FixedText(kMeshNameField);
    node.textureSet = in.FixedText(kTextureSetField);
    node.reserved = v02 ? in.I32() : 0;
    if (!in.Fits(node.faceCount, 4)) return false;
    node.surfaces.resize(static_cast<std::size_t>(node.faceCount));
    for (auto& s : node.surfaces) s = in.U32();
  }
  return !in.Failed();
}

void ReadPlaceable(ByteReader& in, Placeable& placeable) {
  placeable.name = in.FixedText(kNameField);
  placeable.position = ReadVec3(in);
  placeable.rotation = ReadMat3(in);
  placeable.scale = in.F32();
  placeable.aspectName = in.FixedText(kPersistedAspectName);
}

class ByteWriter {
public:
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
  }
  void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
  void Vec(const Vec3& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
  }
  void Mat(const Mat3& m) {
    for (float f : m) F32(f);
  }
  void Raw(std::string_view s) {
    for (char c : s) out_.push_back(static_cast<std::byte>(c));
  }
  // A fixed field: the text, cut to the field, then NULs; a text that fills
  // the field has no NUL.
  void Field(std::string_view text, std::size_t size) {
    std::string_view kept = text.substr(0, std::min(text.size(), size));
    Raw(kept);
    out_.insert(out_.end(), size - kept.size(), std::byte{0});
  }
  std::vector<std::byte> Take() { return std::move(out_); }

private:
  std::vector<std::byte> out_;
};

// Reads a whole file, keeping the reason when it cannot be read.
std::optional<std::vector<std::byte>> ReadProjectBytes(const std::filesystem::path& path, std::string& reason) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  std::vector<std::byte> bytes;
  struct stat st {};
  // Only a regular file has an end: a device or a pipe could feed the
  // reader without limit.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    ::close(fd);
    return std::nullopt;
  }
  std::byte buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

std::optional<Project> DecodeProject(std::span<const std::byte> bytes) {
  ByteReader in(bytes);
  std::string magic = in.FixedText(4);
  if (in.Failed() || (magic != "V0.1" && magic != "V0.2")) return std::nullopt;
  const bool v02 = magic == "V0.2";

  Project project;
  project.hakName = v02 ? in.FixedText(kHakNameField) : std::string("KestrelNWN");
  project.prefix = in.FixedText(kPrefixField);
  project.transition = in.I32();
  std::int32_t tileCount = in.I32();
  if (!in.Fits(tileCount, kTileHeadSize)) return std::nullopt;
  project.tiles.reserve(static_cast<std::size_t>(tileCount));
  for (std::int32_t i = 0; i < tileCount; ++i) {
    auto tile = std::make_unique<Tile>();
    if (!ReadTile(in, v02, *tile)) return std::nullopt;
    project.tiles.push_back(std::move(tile));
  }

  std::int32_t placeableCount = in.I32();
  if (!in.Fits(placeableCount, kPlaceableSize)) return std::nullopt;
  project.placeables.reserve(static_cast<std::size_t>(placeableCount));
  for (std::int32_t i = 0; i < placeableCount; ++i) {
    auto placeable = std::make_unique<Placeable>();
    ReadPlaceable(in, *placeable);
    project.placeables.push_back(std::move(placeable));
  }
  if (in.Failed()) return std::nullopt;
  return project;
}

LoadResult LoadProject(const std::filesystem::path& path, Project& project, SceneList& scene, Shell& shell,
                       ProjectView* view, std::string* error) {
  std::string reason;
  auto bytes = ReadProjectBytes(path, reason);
  if (!bytes) {
    if (error) *error = reason;
    return LoadResult::CannotOpen;
  }
  auto loaded = DecodeProject(*bytes);
  if (!loaded) {
    // A wrong magic and a file that ends before its counts say are refused alike;
    // the open project stays as it was.
    shell.Message("Invalid File", "Error!", MessageIcon::Warning);
    return LoadResult::Invalid;
  }
  project = std::move(*loaded);
  project.currentTile = nullptr;
  project.currentPlaceable = nullptr;
  scene.clear();
  if (view) view->ProjectLoaded(project);
  return LoadResult::Loaded;
}

std::vector<std::byte> EncodeProject(const Project& project) {
  ByteWriter out;
  out.Raw("V0.2");
  out.Field(project.hakName, kHakNameField);
  out.Field(project.prefix, kPrefixField);
  out.I32(project.transition);
  out.I32(static_cast<std::int32_t>(project.tiles.size()));
  for (const auto& tile : project.tiles) {
    out.Field(tile->name, kNameField);
    out.I32(static_cast<std::int32_t>(tile->nodes.size()));
    out.I32(tile->isTerrain);
    out.I32(tile->columns);
    out.I32(tile->rows);
    out.I32(tile->originColumn);
    out.I32(tile->originRow);
    if (tile->columns != 0 && tile->rows != 0) {
      // The grid always has (rows + 1) x (columns + 1) corners in the file;
      // corners missing in memory are written as height 0.
      std::size_t count = (static_cast<std::size_t>(tile->rows) + 1) * (static_cast<std::size_t>(tile->columns) + 1);
      for (std::size_t i = 0; i < count; ++i) out.I32(i < tile->heights.size() ? tile->heights[i] : 0);
    }
    for (const auto& node : tile->nodes) {
      out.I32(static_cast<std::int32_t>(node.surfaces.size()));
      out.Vec(node.position);
      out.Mat(node.rotation);
      out.Field(node.meshName, kMeshNameField);
      out.Field(node.textureSet, kTextureSetField);
      out.I32(node.reserved);
      for (std::uint32_t s : node.surfaces) out.U32(s);
    }
  }
  out.I32(static_cast<std::int32_t>(project.placeables.size()));
  for (const auto& placeable : project.placeables) {
    out.Field(placeable->name, kNameField);
    out.Vec(placeable->position);
    out.Mat(placeable->rotation);
    out.F32(placeable->scale);
    out.Field(placeable->aspectName, kPersistedAspectName);
  }
  return out.Take();
}

bool SaveProject(const std::filesystem::path& path, const Project& project, Shell& shell) {
  Status saved = WriteFileAtomically(path, EncodeProject(project));
  if (saved) return true;
  shell.Message("Could not save the project: " + saved.error().Text(), "Error", MessageIcon::Error);
  return false;
}

void NewProject(Project& project, SceneList& scene, ProjectView* view) {
  ReleaseProject(project);
  scene.clear();
  project.hakName = "KestrelNWN";
  project.prefix = "tds10";
  project.transition = 4;
  AppendTile(project);
  if (view) view->ProjectCreated(project);
}

}  // namespace kn
