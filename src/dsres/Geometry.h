#pragma once
// Small value types shared by the meshes, the project, the exporters and the
// preview, the vector operations on them, the box of points and the walk over
// the readable triangles of a texture group.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace kn {

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

// A 3 x 3 matrix stored row by row (m0 ... m8), used with row vectors: p x M.
using Mat3 = std::array<float, 9>;

inline constexpr Mat3 kIdentity3 = {1, 0, 0, 0, 1, 0, 0, 0, 1};

inline Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Row vector times matrix: w[i] = v.x M[0][i] + v.y M[1][i] + v.z M[2][i].
inline Vec3 RotateVector(Vec3 v, const Mat3& m) {
  return {v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
          v.x * m[2] + v.y * m[5] + v.z * m[8]};
}

// An axis-aligned box. It starts at min (1000, 1000, 1000) and max (-1000,
// -1000, -1000), the values a box without points keeps.
struct Box {
  Vec3 min{1000, 1000, 1000};
  Vec3 max{-1000, -1000, -1000};
};

// Grows the box to hold p, axis by axis (a NaN coordinate changes nothing).
inline void Extend(Box& box, Vec3 p) {
  if (p.x < box.min.x) box.min.x = p.x;
  if (p.y < box.min.y) box.min.y = p.y;
  if (p.z < box.min.z) box.min.z = p.z;
  if (p.x > box.max.x) box.max.x = p.x;
  if (p.y > box.max.y) box.max.y = p.y;
  if (p.z > box.max.z) box.max.z = p.z;
}

// Grows the box to hold another: its min by the other's min, its max by the other's max.
inline void Extend(Box& box, const Box& other) {
  if (other.min.x < box.min.x) box.min.x = other.min.x;
  if (other.min.y < box.min.y) box.min.y = other.min.y;
  if (other.min.z < box.min.z) box.min.z = other.min.z;
  if (other.max.x > box.max.x) box.max.x = other.max.x;
  if (other.max.y > box.max.y) box.max.y = other.max.y;
  if (other.max.z > box.max.z) box.max.z = other.max.z;
}

// The triangles of a texture group whose indices are there: its index array
// may be shorter than its count says.
template <class Group>
std::size_t ReadableTriangleCount(const Group& group) {
  return std::min<std::size_t>(static_cast<std::size_t>(std::max(group.TriangleCount(), 0)), group.indices.size() / 3);
}

// The triangles of a texture group that can be read, in order: as many as its
// count says and its index array holds, and of those only the ones whose three
// corners (firstVertex + index) lie among the vertexCount vertices.
// visit(t, corners) gets the triangle's number in the group and its corners'
// vertex numbers.
template <class Group, class Visit>
void ForEachReadableTriangle(const Group& group, std::size_t vertexCount, Visit&& visit) {
  const std::size_t triangles = ReadableTriangleCount(group);
  for (std::size_t t = 0; t < triangles; ++t) {
    std::array<std::size_t, 3> corners{};
    bool readable = true;
    for (std::size_t k = 0; k < 3; ++k) {
      const std::int64_t number = std::int64_t{group.firstVertex} + group.indices[3 * t + k];
      if (number < 0 || number >= static_cast<std::int64_t>(vertexCount)) {
        readable = false;
        break;
      }
      corners[k] = static_cast<std::size_t>(number);
    }
    if (readable) visit(t, corners);
  }
}

}  // namespace kn
