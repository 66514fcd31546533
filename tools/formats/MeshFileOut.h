/*
 * Collects a file's bytes in memory through small appending calls that return the object, so a
 * record reads as one chain in file order. The multi-byte numbers go through Put, which fixes the
 * byte order, while text and raw bytes are copied unchanged. A field whose value is known only
 * later is written as a placeholder and filled by PatchU32.
 */
#pragma once
// Little-endian field output of the .sno, .asp and .raw writers.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "dsres/Geometry.h"

namespace kn {

class MeshFileOut {
public:
  MeshFileOut& U8(std::uint8_t v) {
    bytes_.push_back(std::byte{v});
    return *this;
  }
  MeshFileOut& U16(std::uint16_t v) { return Put(v, 2); }
  MeshFileOut& U32(std::uint32_t v) { return Put(v, 4); }
  MeshFileOut& I32(std::int32_t v) { return Put(static_cast<std::uint32_t>(v), 4); }
  MeshFileOut& F32(float v) { return Put(std::bit_cast<std::uint32_t>(v), 4); }
  MeshFileOut& Vec(Vec3 v) { return F32(v.x).F32(v.y).F32(v.z); }
  MeshFileOut& Mat(const Mat3& m) {
    for (float f : m) F32(f);
    return *this;
  }
  // The characters as they are, no terminator.
  MeshFileOut& Text(std::string_view s) {
    for (char c : s) bytes_.push_back(static_cast<std::byte>(c));
    return *this;
  }
  MeshFileOut& CString(std::string_view s) { return Text(s).U8(0); }
  MeshFileOut& Zeros(std::size_t n) {
    bytes_.insert(bytes_.end(), n, std::byte{0});
    return *this;
  }
  MeshFileOut& Raw(std::span<const std::byte> b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  // Overwrites four bytes already written and does not grow the buffer, so at + 4 must not exceed
  // Size().
  void PatchU32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = std::byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::size_t Size() const { return bytes_.size(); }
  // The mutable reference lets a finished writer move the buffer out instead of copying it.
  std::vector<std::byte>& Bytes() { return bytes_; }
  const std::vector<std::byte>& Bytes() const { return bytes_; }

private:
  // Shifting makes the result independent of the host's byte order: 0x0102 with n = 2 gives 02 01.
  // n is at most 4.
  MeshFileOut& Put(std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(std::byte(static_cast<std::uint8_t>(v >> (8 * i))));
    return *this;
  }
  std::vector<std::byte> bytes_;
};

}  // namespace kn
