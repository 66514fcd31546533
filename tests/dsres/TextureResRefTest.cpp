#include <gtest/gtest.h>

#include "dsres/TextureResRef.h"

namespace kn {
namespace {

TEST(TextureResRef, CutsPrefixDotsAndFoldsLongNames) {
  struct Row {
    std::string name, ref;
  };
  const Row rows[] = {
      {"b_t_abc01_wall", "abc01_wall"},
      {"b_t_abc01_wall.raw", "abc01_wall_raw"},
      {"b_t_abc01_floor-corner.raw", "xlwnxnfloor-corn"},
      // Up to 20 characters nothing is folded; only dots change.
      {"b_t_a.b.c.d.e.f.g.h.", "a_b_c_d_e_f_g_h_"},
      {"b_t_0123456789abcdef", "0123456789abcdef"},
      // The 21st character is folded into the first, a dot there like any other.
      {"b_t_aaaaaaaaaaaaaaaa.", "uaaaaaaaaaaaaaaa"},
      // Characters are added as signed bytes: 0xe9 is -23, 'a' + (-23) < 'a'.
      {"b_t_aaaaaaaaaaaaaaaa\xe9", "daaaaaaaaaaaaaaa"},
      {"b_t_", ""},
      {"abc", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TextureResRef(row.name), row.ref);
  }
}

TEST(TextureResRef, NamesAreInLowerCaseAfterTheSixteenCharacterRules) {
  struct Row {
    std::string name, ref;
  };
  const Row rows[] = {
      {"b_i_glb_Crate-Lid", "glb_crate-lid"},
      {"B_T_ABC01_WALL.RAW", "abc01_wall_raw"},
      // The fold adds the characters as they are: 'A' + '.' is 'o'; only then
      // are the letters lowered.
      {"b_t_AAAAAAAAAAAAAAAA.", "oaaaaaaaaaaaaaaa"},
      // Only A-Z change; other bytes stay as they are.
      {"b_t_ÄZ@[`{", "Äz@[`{"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TextureResRef(row.name), row.ref);
  }
  EXPECT_EQ(LowerResRef("TdS10_i0 AZaz09_\xff"), "tds10_i0 azaz09_\xff");
}

TEST(TextureResRef, NoNameLeavesItsFolder) {
  using namespace std::string_literals;
  struct Row {
    std::string name, ref;
  };
  const Row rows[] = {
      {"b_t_../../evil", "______evil"},
      {"b_t_..\\..\\evil", "______evil"},
      {"b_t_/etc/passwd", "_etc_passwd"},
      {"b_t_a\0b\nc\x7f"s, "a_b_c_"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ref);
    EXPECT_EQ(TextureResRef(row.name), row.ref);
  }
  // Whatever the bytes, the result is a plain file name of at most 16 characters.
  for (int seed = 0; seed < 2000; ++seed) {
    std::string name;
    for (int i = 0; i < seed % 40; ++i) name.push_back(static_cast<char>((seed * 131 + i * 29) % 256));
    std::string ref = TextureResRef(name);
    EXPECT_LE(ref.size(), 16u);
    for (char c : ref) {
      auto u = static_cast<unsigned char>(c);
      ASSERT_TRUE(c != '/' && c != '\\' && c != '.' && u >= 0x20 && u != 0x7f) << seed;
    }
  }
}

}  // namespace
}  // namespace kn
