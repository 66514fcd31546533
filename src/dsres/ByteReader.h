#pragma once
// The one bounds-checked little-endian reader of outside bytes. An overrun
// sets Failed() and yields zeros: read a record whole, then check once.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "dsres/Geometry.h"

namespace kn {

class ByteReader {
public:
  explicit ByteReader(std::span<const std::byte> bytes) : bytes_(bytes) {}

  std::uint8_t U8() { return static_cast<std::uint8_t>(Take(1)); }
  std::int8_t I8() { return static_cast<std::int8_t>(U8()); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Take(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Take(4)); }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  float F32() { return std::bit_cast<float>(U32()); }

  // n bytes as a span into the buffer (empty and Failed() when they are not there).
  std::span<const std::byte> Bytes(std::size_t n) {
    if (failed_ || n > Left()) {
      failed_ = true;
      return {};
    }
    auto s = bytes_.subspan(pos_, n);
    pos_ += n;
    return s;
  }

  // A fixed field of n bytes holding a text that ends at its first NUL (or fills it).
  std::string FixedText(std::size_t n) {
    auto s = Bytes(n);
    std::string out;
    for (std::byte b : s) {
      if (b == std::byte{0}) break;
      out.push_back(static_cast<char>(b));
    }
    return out;
  }

  // A zero-terminated text; Failed() when no terminator is left in the buffer.
  std::string CString() {
    std::string out;
    while (!failed_) {
      if (Left() == 0) {
        failed_ = true;
        break;
      }
      char c = static_cast<char>(bytes_[pos_++]);
      if (c == '\0') break;
      out.push_back(c);
    }
    return out;
  }

  void Skip(std::size_t n) { Bytes(n); }
  void Seek(std::size_t pos) {
    if (pos > bytes_.size()) {
      failed_ = true;
      pos_ = bytes_.size();
    } else {
      pos_ = pos;
    }
  }

  // True when count records of size bytes each are still in the buffer.
  bool Fits(std::int64_t count, std::size_t size) const {
    return !failed_ && count >= 0 && (size == 0 || static_cast<std::uint64_t>(count) <= Left() / size);
  }

  std::size_t Position() const { return pos_; }
  std::size_t Left() const { return bytes_.size() - pos_; }
  bool Failed() const { return failed_; }

private:
  std::uint64_t Take(std::size_t n) {
    if (failed_ || n > Left()) {
      failed_ = true;
      return 0;
    }
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= std::to_integer<std::uint64_t>(bytes_[pos_ + i]) << (8 * i);
    pos_ += n;
    return v;
  }

  std::span<const std::byte> bytes_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

// A name read kept to its field's limit: its first limit characters.
inline std::string Cut(std::string s, std::size_t limit) {
  if (s.size() > limit) s.resize(limit);
  return s;
}

inline Vec3 ReadVec3(ByteReader& in) {
  Vec3 v;
  v.x = in.F32();
  v.y = in.F32();
  v.z = in.F32();
  return v;
}

// Nine floats, row by row.
inline Mat3 ReadMat3(ByteReader& in) {
  Mat3 m{};
  for (float& f : m) f = in.F32();
  return m;
}

}  // namespace kn
