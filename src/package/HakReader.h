#pragma once
// Reads an ERF archive (a HAK): its header, description, keys and resources.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace kn {

struct HakResource {
  std::string resRef;
  std::uint32_t id = 0;
  std::uint16_t type = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

struct Hak {
  std::string fileType;     // "HAK ", "ERF " or "MOD "
  std::string version;      // "V1.0"
  std::string description;  // the first localized string, up to its NUL
  std::vector<HakResource> resources;
  std::vector<std::byte> bytes;  // the whole file

  // The bytes of a resource (checked against the file when it was read).
  std::span<const std::byte> Data(const HakResource& resource) const;
  std::string_view Text(const HakResource& resource) const;
  // The resource of that name and type, or none.
  const HakResource* Find(std::string_view resRef, std::uint16_t type) const;
};

// The archive, or why the bytes are no ERF V1.0 archive (a count or offset
// pointing outside them, with the offset of the field).
Result<Hak> ReadHak(std::vector<std::byte> bytes);
// The same for a file; the error names it, and why it cannot be read.
Result<Hak> ReadHak(const std::filesystem::path& path);

}  // namespace kn
