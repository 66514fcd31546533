#pragma once
// The little-endian writer of the files the program makes, beside ByteReader:
// appends to a byte vector it is given.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kn {

class ByteWriter {
public:
  explicit ByteWriter(std::vector<std::byte>& out) : out_(out) {}

  ByteWriter& U8(std::uint8_t v) {
    out_.push_back(static_cast<std::byte>(v));
    return *this;
  }
  ByteWriter& U16(std::uint16_t v) { return Put(v, 2); }
  ByteWriter& U32(std::uint32_t v) { return Put(v, 4); }
  ByteWriter& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
  ByteWriter& F32(float v) { return U32(std::bit_cast<std::uint32_t>(v)); }
  // The text's bytes, no terminator.
  ByteWriter& Text(std::string_view s) {
    for (char c : s) out_.push_back(static_cast<std::byte>(c));
    return *this;
  }
  ByteWriter& Zeros(std::size_t n) {
    out_.insert(out_.end(), n, std::byte{0});
    return *this;
  }
  // A fixed field: the text, cut to the field, then NULs; a text that fills
  // the field has no NUL.
  ByteWriter& Field(std::string_view text, std::size_t size) {
    std::string_view kept = text.substr(0, std::min(text.size(), size));
    return Text(kept).Zeros(size - kept.size());
  }
  // Overwrites four bytes written before, from at on.
  void SetU32(std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) out_[at + i] = static_cast<std::byte>((v >> (8 * i)) & 0xff);
  }

private:
  ByteWriter& Put(std::uint32_t v, int size) {
    for (int i = 0; i < size; ++i) out_.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xff));
    return *this;
  }

  std::vector<std::byte>& out_;
};

}  // namespace kn
