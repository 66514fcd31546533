#include "package/HakWriter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <fstream>
#include <functional>
#include <limits>
#include <system_error>
#include <vector>

#include "dsres/ExportFolder.h"

namespace kn {

namespace fs = std::filesystem;

namespace {

struct PackedFile {
  fs::path path;
  std::string resRef;
  std::uint16_t type = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

class LittleEndian {
public:
  LittleEndian& U16(std::uint16_t v) { return Put(v, 2); }
  LittleEndian& U32(std::uint32_t v) { return Put(v, 4); }
  LittleEndian& Text(std::string_view s) {
    bytes_.append(s);
    return *this;
  }
  LittleEndian& Zeros(std::size_t n) {
    bytes_.append(n, '\0');
    return *this;
  }
  const std::string& Str() const { return bytes_; }

private:
  LittleEndian& Put(std::uint32_t v, int size) {
    for (int i = 0; i < size; ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return *this;
  }
  std::string bytes_;
};

bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// The files to pack, sorted by name.
std::optional<std::vector<PackedFile>> ListFolder(const fs::path& folder, std::string* error) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    Fail(error, "cannot list " + folder.string() + ": " + ec.message());
    return std::nullopt;
  }
  std::vector<PackedFile> files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    auto type = HakResourceType(name);
    if (!type) continue;
    PackedFile file;
    file.path = it->path();
    file.resRef = name.substr(0, std::min(name.find('.'), kHakResRefSize));
    file.type = *type;
    files.push_back(std::move(file));
  }
  if (ec) {
    Fail(error, "cannot list " + folder.string() + ": " + ec.message());
    return std::nullopt;
  }
  std::sort(files.begin(), files.end(), [](const PackedFile& a, const PackedFile& b) {
    return a.path.filename().string() < b.path.filename().string();
  });
  return files;
}

}  // namespace

std::optional<std::uint16_t> HakResourceType(std::string_view fileName) {
  static constexpr struct {
    std::string_view extension;
    std::uint16_t type;
  } kTypes[] = {{"tga", 3},     {"ini", 7},     {"mdl", 2002}, {"set", 2013},
                {"wok", 2016},  {"2da", 2017},  {"itp", 2030}};
  auto dot = fileName.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view extension = fileName.substr(dot + 1, 3);
  for (const auto& entry : kTypes)
    if (entry.extension == extension) return entry.type;
  return std::nullopt;
}

namespace {

// What each packed file's bytes come from: copy writes them to out, adds
// their count to position and fails (error set) as PackHak would.
using CopyData = std::function<bool(std::size_t index, std::ostream& out, std::uint64_t& position, std::string* error)>;

// The HAK of files (sorted by name) to out: header, description, key list,
// the data of each file as copy gives it, then the resource list.
bool WriteHak(std::vector<PackedFile>& files, std::ostream& out, std::string* error, const CopyData& copy) {
  const auto count = static_cast<std::uint32_t>(files.size());

  // The localized string's size counts one byte more than the text and its NUL.
  const auto textSize = static_cast<std::uint32_t>(kHakDescription.size());
  const std::uint32_t keyListOffset = kHakHeaderSize + textSize + 9;
  const std::uint64_t resourceListOffset = keyListOffset + 24ull * count;
  const std::uint64_t dataOffset = resourceListOffset + 8ull * count;
  if (dataOffset > std::numeric_limits<std::uint32_t>::max()) return Fail(error, "too many files to pack");

  LittleEndian head;
  head.Text("HAK V1.0").U32(1).U32(0).U32(count).U32(kHakHeaderSize).U32(keyListOffset);
  head.U32(static_cast<std::uint32_t>(resourceListOffset)).U32(0).U32(0).U32(0).Zeros(116);
  head.U32(0).U32(textSize + 2).Text(kHakDescription).Zeros(1);
  for (std::uint32_t i = 0; i < count; ++i) {
    head.Text(files[i].resRef).Zeros(kHakResRefSize - files[i].resRef.size());
    head.U32(i).U16(files[i].type).U16(0);
  }
  head.Zeros(8ull * count);  // the resource list, written once the sizes are known
  out.write(head.Str().data(), static_cast<std::streamsize>(head.Str().size()));

  std::uint64_t position = dataOffset;
  for (std::size_t i = 0; i < files.size(); ++i) {
    PackedFile& file = files[i];
    file.offset = static_cast<std::uint32_t>(position);
    if (!copy(i, out, position, error)) return false;
    file.size = static_cast<std::uint32_t>(position - file.offset);
    if (!out) return Fail(error, "cannot write the HAK");
  }

  LittleEndian resources;
  for (const PackedFile& file : files) resources.U32(file.offset).U32(file.size);
  out.seekp(static_cast<std::streamoff>(resourceListOffset));
  out.write(resources.Str().data(), static_cast<std::streamsize>(resources.Str().size()));
  out.seekp(0, std::ios::end);
  out.flush();
  if (!out) return Fail(error, "cannot write the HAK");
  return true;
}

// The piece a staged file is copied in.
constexpr std::size_t kStagedPiece = std::size_t{1} << 18;

}  // namespace

bool PackHak(const fs::path& folder, std::ostream& out, std::string* error) {
  auto listed = ListFolder(folder, error);
  if (!listed) return false;
  std::vector<PackedFile>& files = *listed;
  std::vector<char> buffer(1 << 16);
  return WriteHak(files, out, error, [&](std::size_t index, std::ostream& to, std::uint64_t& position, std::string* why) {
    const PackedFile& file = files[index];
    {
      std::ifstream in(file.path, std::ios::binary);
      if (in) {
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
          const auto got = static_cast<std::uint64_t>(in.gcount());
          if (position + got > std::numeric_limits<std::uint32_t>::max())
            return Fail(why, "the HAK would be larger than 4 GiB at " + file.path.string());
          to.write(buffer.data(), in.gcount());
          position += got;
        }
        if (in.bad()) return Fail(why, "cannot read " + file.path.string());
      }
    }
    if (!to) return true;  // reported by WriteHak, before the file would be removed
    std::error_code ignored;
    fs::remove(file.path, ignored);
    return true;
  });
}

bool PackStaged(const ExportFolder& folder, std::ostream& out, std::string* error) {
  if (!folder.IsStaged()) return PackHak(folder.Path(), out, error);
  // The same files PackHak would take from a folder holding them.
  std::vector<PackedFile> files;
  std::vector<ExportFolder::StagedFile> where;
  for (const auto& [name, staged] : folder.StagedFiles()) {
    if (name.empty() || name[0] == '.') continue;
    auto type = HakResourceType(name);
    if (!type) continue;
    PackedFile file;
    file.path = folder.Path() / name;
    file.resRef = name.substr(0, std::min(name.find('.'), kHakResRefSize));
    file.type = *type;
    files.push_back(std::move(file));
    where.push_back(staged);
  }
  std::vector<std::byte> buffer(kStagedPiece);
  return WriteHak(files, out, error, [&](std::size_t index, std::ostream& to, std::uint64_t& position, std::string* why) {
    std::uint64_t offset = where[index].offset;
    std::uint64_t left = where[index].size;
    while (left > 0) {
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
      if (position + piece > std::numeric_limits<std::uint32_t>::max())
        return Fail(why, "the HAK would be larger than 4 GiB at " + files[index].path.string());
      if (!folder.ReadStaged(offset, std::span(buffer.data(), piece)))
        return Fail(why, "cannot read " + files[index].path.string());
      to.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(piece));
      position += piece;
      offset += piece;
      left -= piece;
    }
    return true;
  });
}

}  // namespace kn
