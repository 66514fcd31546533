#include "dsres/Adler32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace kn {
namespace {

// The same check as zlib's for every length around the block sizes, from any
// start, for random bytes and for the largest ones (where the sums grow most).
TEST(Adler32, IsZlibs) {
  std::mt19937 random(11);
  std::vector<std::byte> bytes(200000);
  for (std::byte& b : bytes) b = static_cast<std::byte>(random());
  std::vector<std::byte> full(200000, std::byte{0xFF});
  for (const auto* data : {&bytes, &full}) {
    std::vector<std::size_t> lengths = {0, 1, 15, 16, 17, 5551, 5552, 5553, 5567, 5568, 11104, 65536, 200000};
    for (int i = 0; i < 200; ++i) lengths.push_back(random() % data->size());
    for (std::size_t length : lengths) {
      for (std::uint32_t start : {1u, 0u, 0xFFF0FFF0u, static_cast<std::uint32_t>(random()) % 65521u * 65537u}) {
        const std::span<const std::byte> part(data->data() + (length % 7), length - (length % 7));
        const auto expected = static_cast<std::uint32_t>(
            adler32(start, reinterpret_cast<const Bytef*>(part.data()), static_cast<uInt>(part.size())));
        ASSERT_EQ(Adler32(start, part), expected) << length << " from " << start;
      }
    }
  }
}

}  // namespace
}  // namespace kn
