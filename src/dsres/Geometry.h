#pragma once
// Small value types shared by the meshes, the project and the exporters.

#include <array>

namespace kn {

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

// A 3 x 3 matrix stored row by row (m0 ... m8), used with row vectors: p x M.
using Mat3 = std::array<float, 9>;

inline constexpr Mat3 kIdentity3 = {1, 0, 0, 0, 1, 0, 0, 0, 1};

}  // namespace kn
