#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

#include "platform/Files.h"

namespace kn::test {

// The bytes as 8-bit text.
inline std::string AsText(std::span<const std::byte> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The whole file as 8-bit text, or "<missing>" when it cannot be read (which
// no file of the tests holds, so a comparison with it fails and says why).
inline std::string ReadText(const std::filesystem::path& path) {
  auto bytes = ReadWholeFile(path);
  return bytes ? AsText(*bytes) : std::string("<missing>");
}

}  // namespace kn::test
