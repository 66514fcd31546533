#pragma once
// Reads any GFF file (palettes .itp among them) into a tree of structs and
// fields, bounds-checked; the reason when the bytes are no GFF.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace kn {

struct GffStructValue;

struct GffFieldValue {
  std::string label;
  std::uint32_t type = 0;  // 0 Byte … 15 List, as the format numbers them
  std::int64_t integer = 0;     // the integer types
  double real = 0;              // Float, Double
  std::string text;             // ExoString, ResRef; the first string of an ExoLocString
  std::vector<GffStructValue> structs;  // a Struct field's one struct, or a List's elements
};

struct GffStructValue {
  std::uint32_t type = 0;
  std::vector<GffFieldValue> fields;
  const GffFieldValue* Find(std::string_view label) const;
};

struct GffDocument {
  std::string fileType;  // "ITP "
  std::string version;   // "V3.2"
  GffStructValue root;
};

// A tree deeper than 64 structs, or one that names more than a million
// structs in all (a list naming the same structs over and over), is refused.
Result<GffDocument> ReadGff(std::span<const std::byte> bytes);

}  // namespace kn
