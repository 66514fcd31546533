#include "export/TextWriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kn {
namespace {

std::string Expected(float v, int digits) {
  char buf[128];
  auto r = std::to_chars(buf, std::end(buf), static_cast<double>(v), std::chars_format::fixed, digits);
  return std::string(buf, r.ptr);
}

std::string Written(float v, int digits) {
  TextWriter out;
  if (digits == 6) out.Float(v);
  else if (digits == 5) out.Float5(v);
  else out.Fixed(static_cast<double>(v), digits);
  char buf[32];
  if (char* end = FixedFloat(buf, v, digits)) {
    EXPECT_EQ(std::string(buf, end), Expected(v, digits)) << v;
  }
  return out.Str();
}

// The fast decimals are the library's to the character: over the whole range
// of floats (a stride through every bit pattern, both signs, subnormals and
// the largest), on exact ties of the last decimal (i / 64 has one at five
// decimals, i / 128 at six) and around the magnitude where to_chars takes over.
TEST(TextWriterTest, FloatDecimalsAreThoseOfToChars) {
  std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1.5f, 2.5f, 1e-6f, -1e-6f, 5e-6f, 5e-7f, -5e-7f,
                               std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                               -std::numeric_limits<float>::max(), 8796093022207.0f, 8796093022208.0f,
                               std::ldexp(1.0f, 43), std::ldexp(-1.0f, 42), 123456.789f, 0.1f, 0.3f, 99999.99999f};
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 21011) {
    const float v = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    if (!std::isnan(v)) values.push_back(v);
  }
  for (int i = -2000; i <= 2000; ++i) {
    values.push_back(static_cast<float>(i) / 64.0f);
    values.push_back(static_cast<float>(i) / 128.0f);
    values.push_back(static_cast<float>(i) * 0.00001f);
  }
  for (float v : values)
    for (int digits : {0, 1, 5, 6}) ASSERT_EQ(Written(v, digits), Expected(v, digits)) << v << " " << digits;
}

TEST(TextWriterTest, NotFiniteFloatsAreWrittenAsToCharsWritesThem) {
  const float inf = std::numeric_limits<float>::infinity();
  for (float v : {inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
    char buf[32];
    EXPECT_EQ(FixedFloat(buf, v, 5), nullptr);
    EXPECT_EQ(Written(v, 5), Expected(v, 5));
    EXPECT_EQ(Written(v, 6), Expected(v, 6));
  }
}

}  // namespace
}  // namespace kn
