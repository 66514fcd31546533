#include "package/Gff.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "support/TempFolder.h"

namespace kn {
namespace {

// Expected file bytes, built field by field.
class Expect {
public:
  Expect& U8(std::uint8_t v) {
    bytes_.push_back(std::byte{v});
    return *this;
  }
  Expect& U32(std::initializer_list<std::uint32_t> values) {
    for (std::uint32_t v : values)
      for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  Expect& Text(std::string_view s) {
    for (char c : s) U8(static_cast<std::uint8_t>(c));
    return *this;
  }
  Expect& Label(std::string_view s) {
    Text(s);
    for (std::size_t i = s.size(); i < 16; ++i) U8(0);
    return *this;
  }
  // The 56-byte header of a file with these section sizes.
  Expect& Header(std::uint32_t structs, std::uint32_t fields, std::uint32_t labels, std::uint32_t fieldData,
                 std::uint32_t fieldIndices, std::uint32_t listIndices) {
    std::uint32_t fieldOffset = 56 + 12 * structs;
    std::uint32_t labelOffset = fieldOffset + 12 * fields;
    std::uint32_t dataOffset = labelOffset + 16 * labels;
    std::uint32_t indicesOffset = dataOffset + fieldData;
    return Text("ITP V3.2")
        .U32({56, structs, fieldOffset, fields, labelOffset, labels, dataOffset, fieldData, indicesOffset,
              fieldIndices, indicesOffset + fieldIndices, listIndices});
  }
  const std::vector<std::byte>& Bytes() const { return bytes_; }

private:
  std::vector<std::byte> bytes_;
};

std::unique_ptr<GffNode> Value(GffType type, std::int32_t value, std::string_view label) {
  return CreateGffNode(type, value, {}, label);
}

std::unique_ptr<GffNode> Struct() { return CreateGffNode(GffType::List, 0, {}, ""); }

TEST(Gff, SingleRootFieldHasNoFieldIndices) {
  auto root = Struct();
  ASSERT_TRUE(AppendGffChild(*root, Value(GffType::Byte, 5, "ID")));
  Expect expected;
  expected.Header(1, 1, 1, 0, 0, 0);
  expected.U32({1000, 0, 1});  // the top-level struct: its one field is field 0
  expected.U32({0, 0, 5});
  expected.Label("ID");
  EXPECT_EQ(EncodeGff(*root), expected.Bytes());
}

// A list of three structs: two of two fields sharing their labels, one of a
// single field that is itself an empty list. Structs, fields, labels and both
// index tables are numbered in pre-order.
TEST(Gff, ListsAndStructsAreLaidOutInPreOrder) {
  auto root = Struct();
  auto main = CreateGffNode(GffType::List, 7, {}, "MAIN");
  for (std::int32_t id = 0; id < 2; ++id) {
    auto element = Struct();
    AppendGffChild(*element, Value(GffType::Dword, 100 * (id + 1), "STRREF"));
    AppendGffChild(*element, Value(GffType::Byte, id, "ID"));
    AppendGffChild(*main, std::move(element));
  }
  auto last = Struct();
  AppendGffChild(*last, CreateGffNode(GffType::List, 9, {}, "LIST"));
  AppendGffChild(*main, std::move(last));
  AppendGffChild(*main, Struct());  // a struct without fields
  AppendGffChild(*root, std::move(main));

  Expect expected;
  expected.Header(5, 6, 4, 0, 16, 24);
  expected.U32({1000, 0, 1});  // struct 0: the top level, field 0
  expected.U32({7, 0, 2});     // struct 1: field indices at 0
  expected.U32({7, 8, 2});     // struct 2: field indices at 8
  expected.U32({7, 5, 1});     // struct 3: its one field is field 5
  expected.U32({7, 6, 0});     // struct 4: no fields
  expected.U32({15, 0, 0});    // field 0: MAIN, list indices at 0
  expected.U32({4, 1, 100});   // field 1: STRREF
  expected.U32({0, 2, 0});     // field 2: ID
  expected.U32({4, 1, 200});   // field 3: STRREF again, same label
  expected.U32({0, 2, 1});     // field 4: ID
  expected.U32({15, 3, 20});   // field 5: LIST, list indices at 20
  expected.Label("MAIN").Label("STRREF").Label("ID").Label("LIST");
  expected.U32({1, 2, 3, 4});     // field indices of structs 1 and 2
  expected.U32({4, 1, 2, 3, 4});  // MAIN: four elements
  expected.U32({0});              // LIST: no elements, only the count
  EXPECT_EQ(EncodeGff(*root), expected.Bytes());
}

// Several root fields get field-indices entries 0, 1, ...; the byte-array
// types put their payload into the field data.
TEST(Gff, PayloadsGoToTheFieldData) {
  const std::byte eight[8] = {std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4},
                              std::byte{5}, std::byte{6}, std::byte{7}, std::byte{8}};
  auto root = Struct();
  // An explicit length longer than the text keeps the NUL bytes after it.
  AppendGffChild(*root, CreateGffNode(GffType::ExoString, 8, GffText("Groups"), "A"));
  // Without a length the text ends at its first NUL.
  AppendGffChild(*root, CreateGffNode(GffType::ExoString, 0, GffText(std::string_view("Hi\0xyz", 6)), "B"));
  AppendGffChild(*root, CreateGffNode(GffType::ResRef, 0, GffText("tds10"), "C"));
  AppendGffChild(*root, CreateGffNode(GffType::Dword64, 0, eight, "D"));
  AppendGffChild(*root, CreateGffNode(GffType::ExoString, 0, {}, "E"));

  Expect expected;
  expected.Header(1, 5, 5, 36, 20, 0);
  expected.U32({1000, 0, 5});
  expected.U32({10, 0, 0}).U32({10, 1, 12}).U32({11, 2, 18}).U32({6, 3, 24}).U32({10, 4, 32});
  expected.Label("A").Label("B").Label("C").Label("D").Label("E");
  expected.U32({8}).Text("Groups").U8(0).U8(0);
  expected.U32({2}).Text("Hi");
  expected.U8(5).Text("tds10");  // a ResRef has a one-byte length and no terminator
  expected.U32({0x04030201, 0x08070605});
  expected.U32({0});
  expected.U32({0, 1, 2, 3, 4});
  EXPECT_EQ(EncodeGff(*root), expected.Bytes());
}

TEST(Gff, OnlyListsTakeChildren) {
  auto field = Value(GffType::Dword, 1, "STRREF");
  EXPECT_FALSE(AppendGffChild(*field, Value(GffType::Byte, 0, "ID")));
  EXPECT_TRUE(field->children.empty());

  auto list = CreateGffNode(GffType::List, 3, {}, "LIST");
  EXPECT_EQ(list->elementType, 3u);
  for (int i = 0; i < 25; ++i) EXPECT_TRUE(AppendGffChild(*list, Struct()));
  EXPECT_EQ(list->children.size(), 25u);
}

TEST(Gff, LabelsKeepSixteenBytesAtMost) {
  auto node = Value(GffType::Byte, 0, "ABCDEFGHIJKLMNOPQRS");
  EXPECT_EQ(std::string(node->label.begin(), node->label.end()), "ABCDEFGHIJKLMNOP");
}

}  // namespace
}  // namespace kn
