#pragma once
// A small in-memory tree of GFF fields and its writer (file type "ITP ",
// version "V3.2"), enough for the tileset palettes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace kn {

// GFF field types, numbered as the format numbers them.
enum class GffType : std::uint32_t {
  Byte = 0,
  Char = 1,
  Word = 2,
  Short = 3,
  Dword = 4,
  Int = 5,
  Dword64 = 6,
  Int64 = 7,
  Float = 8,
  Double = 9,
  ExoString = 10,
  ResRef = 11,
  ExoLocString = 12,
  Void = 13,
  Struct = 14,
  List = 15,
};

// One node of the tree. A List node plays two roles: as a field it is a list
// whose children are its element structs; as a child of a list it is one
// struct whose children are its fields (its own label and value are not
// written). The root given to the writer is a List node standing for the
// top-level struct.
struct GffNode {
  std::vector<std::unique_ptr<GffNode>> children;  // List only
  GffType type = GffType::Byte;
  std::vector<std::byte> data;   // Dword64, Int64, Double: 8 bytes; ExoString, ResRef, Void: the payload
  std::uint32_t elementType = 0;  // List: the struct type of every element struct
  std::int32_t value = 0;         // Byte ... Int and Float (its bits)
  std::array<char, 16> label{};   // NUL-padded
};

// The bytes of a text, for CreateGffNode's payload.
inline std::span<const std::byte> GffText(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

// A new node. Dword64, Int64, Double: the first 8 bytes of data (zero-filled
// when data is shorter). ExoString, ResRef, Void: value bytes when value is not
// 0 (data zero-filled to that length), otherwise data up to its first NUL.
// List: elementType = value. Other types keep only value. The label keeps at
// most 16 bytes.
std::unique_ptr<GffNode> CreateGffNode(GffType type, std::int32_t value, std::span<const std::byte> data,
                                       std::string_view label);

// Appends child to a List parent; false (and the child is released) otherwise.
bool AppendGffChild(GffNode& parent, std::unique_ptr<GffNode> child);

// The GFF file of the tree under root: structs, fields, labels, field data,
// field indices and list indices, all numbered in pre-order.
std::vector<std::byte> EncodeGff(const GffNode& root);

}  // namespace kn
