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
#include "dsres/ByteWriter.h"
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

// "the <what> N<owner> at byte B does not fit the S-byte file"
Error DoesNotFit(std::string_view what, std::int64_t value, std::string_view owner, std::size_t at,
                 std::size_t fileSize) {
  return Error{"the " + std::string(what) + " " + std::to_string(value) + std::string(owner) + " at byte " +
                   std::to_string(at) + " does not fit the " + std::to_string(fileSize) + "-byte file",
               {}, at};
}

// Reads tile number `index`; the reason it does not fit the file, or none.
std::optional<Error> ReadTile(ByteReader& in, bool v02, Tile& tile, std::int32_t index, std::size_t fileSize) {
  const std::string which = "tile " + std::to_string(index);
  const std::string ofWhich = " of " + which;
  const std::size_t start = in.Position();
  tile.name = in.FixedText(kNameField);
  const std::size_t nodeCountAt = in.Position();
  std::int32_t nodeCount = in.I32();
  tile.isTerrain = in.I32();
  tile.columns = in.I32();
  tile.rows = in.I32();
  tile.originColumn = in.I32();
  tile.originRow = in.I32();
  if (in.Failed()) return Error{"the file ends inside " + which + ", which starts at byte " + std::to_string(start), {}, start};
  // Negative dimensions describe no grid; the writer never produces them.
  if (tile.columns < 0 || tile.rows < 0) {
    return Error{"the grid of " + which + " at byte " + std::to_string(start) + " is " + std::to_string(tile.columns) +
                     " x " + std::to_string(tile.rows),
                 {}, start};
  }
  if (tile.columns != 0 && tile.rows != 0) {
    std::int64_t count = (std::int64_t{tile.rows} + 1) * (std::int64_t{tile.columns} + 1);
    if (!in.Fits(count, 4))
      return DoesNotFit("corner height count", count, ofWhich, in.Position(), fileSize);
    tile.heights.resize(static_cast<std::size_t>(count));
    for (auto& h : tile.heights) h = in.I32();
  }
  const std::size_t nodeHead = v02 ? kNodeHeadSizeV02 : kNodeHeadSizeV01;
  if (!in.Fits(nodeCount, nodeHead))
    return DoesNotFit("node count", nodeCount, ofWhich, nodeCountAt, fileSize);
  tile.nodes.resize(static_cast<std::size_t>(nodeCount));
  for (std::size_t n = 0; n < tile.nodes.size(); ++n) {
    TileNode& node = tile.nodes[n];
    const std::size_t faceCountAt = in.Position();
    node.faceCount = in.I32();
    node.position = ReadVec3(in);
    node.rotation = ReadMat3(in);
    node.meshName = in.FixedText(kMeshNameField);
    node.textureSet = in.FixedText(kTextureSetField);
    node.reserved = v02 ? in.I32() : 0;
    if (!in.Fits(node.faceCount, 4)) {
      return DoesNotFit("face count", node.faceCount, " of node " + std::to_string(n) + ofWhich, faceCountAt, fileSize);
    }
    node.surfaces.resize(static_cast<std::size_t>(node.faceCount));
    for (auto& s : node.surfaces) s = in.U32();
  }
  if (in.Failed()) return Error{"the file ends inside " + which + ", which starts at byte " + std::to_string(start), {}, start};
  return std::nullopt;
}

void ReadPlaceable(ByteReader& in, Placeable& placeable) {
  placeable.name = in.FixedText(kNameField);
  placeable.position = ReadVec3(in);
  placeable.rotation = ReadMat3(in);
  placeable.scale = in.F32();
  placeable.aspectName = in.FixedText(kPersistedAspectName);
}

void WriteVec3(ByteWriter& out, const Vec3& v) { out.F32(v.x).F32(v.y).F32(v.z); }

// Nine floats, row by row.
void WriteMat3(ByteWriter& out, const Mat3& m) {
  for (float f : m) out.F32(f);
}

// A project file open for reading, closed when it goes.
class ProjectFd {
public:
  ProjectFd() = default;
  ProjectFd(const ProjectFd&) = delete;
  ProjectFd& operator=(const ProjectFd&) = delete;
  ~ProjectFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd_ = -1;
  std::uint64_t size = 0;
};

Error FileError(const std::filesystem::path& path, std::string reason) { return Error{std::move(reason), path.string(), {}}; }

// Opens a project file without waiting (a FIFO without a writer would hold
// open() until one comes) and refuses at once what is not a regular file or
// is larger than any project.
Status OpenProjectFile(const std::filesystem::path& path, ProjectFd& file) {
  file.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (file.fd_ < 0) return FileError(path, std::strerror(errno));
  struct stat st {};
  if (::fstat(file.fd_, &st) != 0) return FileError(path, std::strerror(errno));
  // Only a regular file has an end: a device or a pipe could feed the
  // reader without limit, or never.
  if (S_ISDIR(st.st_mode)) return FileError(path, std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) return FileError(path, "not a regular file");
  file.size = static_cast<std::uint64_t>(st.st_size);
  if (file.size > kMaxProjectFileBytes) {
    return FileError(path, "larger than any project file (" + std::to_string(file.size) + " bytes; at most " +
                               std::to_string(kMaxProjectFileBytes) + ")");
  }
  int flags = ::fcntl(file.fd_, F_GETFL);
  if (flags >= 0) ::fcntl(file.fd_, F_SETFL, flags & ~O_NONBLOCK);
  return {};
}

// Reads up to out.size() bytes from the file's position; the count read (less at the end of the file).
Result<std::size_t> ReadSome(const std::filesystem::path& path, const ProjectFd& file, std::span<std::byte> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::read(file.fd_, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileError(path, std::strerror(errno));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// What a file that is no project starts with, and what to open instead.
std::string NotAProject(std::span<const std::byte> head) {
  std::string start;
  if (head.size() >= 4) {
    for (std::size_t i = 0; i < 4; ++i) {
      const auto c = static_cast<unsigned char>(head[i]);
      if (c < 0x20 || c > 0x7E) {
        start.clear();
        break;
      }
      start += static_cast<char>(c);
    }
  }
  const std::string what = start.empty() ? "it does not start with \"V0.1\" or \"V0.2\""
                                         : "it starts with \"" + start + "\", a project with \"V0.1\" or \"V0.2\"";
  return "not a Kestrel NWN project (" + what + "): open a .knw file saved by Kestrel NWN";
}

bool IsMagic(std::span<const std::byte> bytes) {
  if (bytes.size() < 4) return false;
  std::string_view magic(reinterpret_cast<const char*>(bytes.data()), 4);
  return magic == "V0.1" || magic == "V0.2";
}

}  // namespace

std::optional<Project> DecodeProject(std::span<const std::byte> bytes) {
  auto project = DecodeProjectWithReason(bytes);
  if (!project) return std::nullopt;
  return std::move(project.value());
}

Result<Project> DecodeProjectWithReason(std::span<const std::byte> bytes) {
  ByteReader in(bytes);
  const std::size_t size = bytes.size();
  if (!IsMagic(bytes)) return Error{NotAProject(bytes), {}, 0};
  std::string magic = in.FixedText(4);
  const bool v02 = magic == "V0.2";

  Project project;
  project.hakName = v02 ? in.FixedText(kHakNameField) : std::string(kNewProjectHakName);
  project.prefix = in.FixedText(kPrefixField);
  project.transition = in.I32();
  const std::size_t tileCountAt = in.Position();
  std::int32_t tileCount = in.I32();
  if (in.Failed()) return Error{"the file ends at byte " + std::to_string(size) + ", inside its header", {}, size};
  if (!in.Fits(tileCount, kTileHeadSize)) return DoesNotFit("tile count", tileCount, "", tileCountAt, size);
  project.tiles.reserve(static_cast<std::size_t>(tileCount));
  for (std::int32_t i = 0; i < tileCount; ++i) {
    auto tile = std::make_unique<Tile>();
    if (auto fault = ReadTile(in, v02, *tile, i, size)) return *fault;
    tile->id = NewRecordId(project);
    for (TileNode& node : tile->nodes) node.id = NewRecordId(project);
    project.tiles.push_back(std::move(tile));
  }

  const std::size_t placeableCountAt = in.Position();
  std::int32_t placeableCount = in.I32();
  if (in.Failed()) return Error{"the file ends at byte " + std::to_string(size) + ", before its placeable count", {}, size};
  if (!in.Fits(placeableCount, kPlaceableSize)) {
    return DoesNotFit("placeable count", placeableCount, "", placeableCountAt, size);
  }
  project.placeables.reserve(static_cast<std::size_t>(placeableCount));
  for (std::int32_t i = 0; i < placeableCount; ++i) {
    auto placeable = std::make_unique<Placeable>();
    ReadPlaceable(in, *placeable);
    placeable->id = NewRecordId(project);
    project.placeables.push_back(std::move(placeable));
  }
  return project;
}

std::string InvalidFileText(const std::filesystem::path& path, std::string_view reason) {
  return "Invalid File: " + path.string() + ": " + std::string(reason);
}

Status CheckProjectFile(const std::filesystem::path& path) {
  ProjectFd file;
  return OpenProjectFile(path, file);
}

LoadedBytes ReadProjectFile(const std::filesystem::path& path) {
  ProjectFd file;
  if (Status opened = OpenProjectFile(path, file); !opened) return {LoadResult::CannotOpen, {}, opened.error()};
  // The magic is checked on the first bytes, before the rest is read.
  std::vector<std::byte> bytes(4);
  auto head = ReadSome(path, file, bytes);
  if (!head) return {LoadResult::CannotOpen, {}, head.error()};
  bytes.resize(*head);
  if (!IsMagic(bytes)) return {LoadResult::Invalid, {}, Error{NotAProject(bytes), path.string(), 0}};
  // The rest: as much as the file holds (it may have changed since it was
  // measured), never past the limit of a project.
  std::size_t have = bytes.size();
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(file.size, have), kMaxProjectFileBytes)) + 1;
  for (;;) {
    bytes.resize(want);
    auto got = ReadSome(path, file, std::span(bytes).subspan(have));
    if (!got) return {LoadResult::CannotOpen, {}, got.error()};
    have += *got;
    if (have < want) break;  // the end of the file
    if (have > kMaxProjectFileBytes) {
      return {LoadResult::CannotOpen, {}, FileError(path, "larger than any project file (at most " +
                                                              std::to_string(kMaxProjectFileBytes) + " bytes)")};
    }
    want = static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{want} * 2, kMaxProjectFileBytes + 1));
  }
  bytes.resize(have);
  return {LoadResult::Loaded, std::move(bytes), {}};
}

LoadResult LoadProject(const std::filesystem::path& path, Project& project, SceneList& scene, Shell& shell,
                       ProjectView* view, std::string* error) {
  LoadedBytes read = ReadProjectFile(path);
  if (read.result == LoadResult::CannotOpen) {
    if (error) *error = read.error.reason;
    return LoadResult::CannotOpen;
  }
  auto loaded = read.result == LoadResult::Loaded ? DecodeProjectWithReason(read.bytes) : Result<Project>(read.error);
  if (!loaded) {
    // A wrong magic and a file that ends before its counts say are refused alike;
    // the open project stays as it was.
    if (error) *error = loaded.error().Text();
    shell.Message(InvalidFileText(path, loaded.error().reason), "Error!", MessageIcon::Warning);
    return LoadResult::Invalid;
  }
  project = std::move(loaded.value());
  project.currentTile = nullptr;
  project.currentPlaceable = nullptr;
  scene.clear();
  if (view) view->ProjectLoaded(project);
  return LoadResult::Loaded;
}

std::vector<std::byte> EncodeProject(const Project& project) {
  std::vector<std::byte> bytes;
  ByteWriter out(bytes);
  out.Text("V0.2");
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
      WriteVec3(out, node.position);
      WriteMat3(out, node.rotation);
      out.Field(node.meshName, kMeshNameField);
      out.Field(node.textureSet, kTextureSetField);
      out.I32(node.reserved);
      for (std::uint32_t s : node.surfaces) out.U32(s);
    }
  }
  out.I32(static_cast<std::int32_t>(project.placeables.size()));
  for (const auto& placeable : project.placeables) {
    out.Field(placeable->name, kNameField);
    WriteVec3(out, placeable->position);
    WriteMat3(out, placeable->rotation);
    out.F32(placeable->scale);
    out.Field(placeable->aspectName, kPersistedAspectName);
  }
  return bytes;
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
  project.hakName = kNewProjectHakName;
  project.prefix = "tds10";
  project.transition = 4;
  AppendTile(project);
  if (view) view->ProjectCreated(project);
}

}  // namespace kn
