#pragma once
// The ERF layout of a HAK, shared by its writer and its reader: the sizes of
// the header and of the records, and the resource types by file extension.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kn {

inline constexpr std::uint32_t kHakHeaderSize = 160;
inline constexpr std::size_t kHakResRefSize = 16;
// A key: ResRef, resource ID, type and two unused bytes.
inline constexpr std::size_t kHakKeySize = 24;
// A resource list entry: offset and size.
inline constexpr std::size_t kHakResourceSize = 8;

struct HakResourceKind {
  std::string_view extension;
  std::uint16_t type;
};
// The resource types a HAK of ours holds. A placeable walkmesh is type 2053
// (2052 is a door's walkmesh, .dwk), as the game's type table has them (see
// xoreos, src/aurora/types.h: kFileTypeDWK 2052, kFileTypePWK 2053).
inline constexpr HakResourceKind kHakResourceKinds[] = {
    {"tga", 3},    {"ini", 7},    {"mdl", 2002}, {"set", 2013},
    {"wok", 2016}, {"2da", 2017}, {"itp", 2030}, {"pwk", 2053}};

// The file extension of a resource type; empty for a type outside the table.
constexpr std::string_view HakExtension(std::uint16_t type) {
  for (const HakResourceKind& kind : kHakResourceKinds)
    if (kind.type == type) return kind.extension;
  return {};
}

}  // namespace kn
