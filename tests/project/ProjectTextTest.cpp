// Project strings are Latin-1, one byte one character: in a message (UTF-8)
// each byte becomes that character.
#include <gtest/gtest.h>

#include "project/ProjectText.h"

namespace kn {
namespace {

TEST(ProjectText, EveryByteBecomesItsLatin1Character) {
  EXPECT_EQ(ProjectTextToUtf8("M\xE9" "adow"), "M\xC3\xA9" "adow");
  EXPECT_EQ(ProjectTextToUtf8(""), "");
  for (int b = 1; b < 256; ++b) {
    const std::string utf8 = ProjectTextToUtf8(std::string(1, static_cast<char>(b)));
    // Decoded by hand: one byte below 0x80, two above.
    int code = static_cast<unsigned char>(utf8[0]);
    if (utf8.size() == 2) code = (code & 0x1F) << 6 | (static_cast<unsigned char>(utf8[1]) & 0x3F);
    EXPECT_EQ(utf8.size(), b < 0x80 ? 1u : 2u) << b;
    EXPECT_EQ(code, b);
  }
}

}  // namespace
}  // namespace kn
