#include "package/HakWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dsres/ByteReader.h"
#include "package/HakReader.h"
#include "platform/Files.h"
#include "support/TempFolder.h"

namespace kn {
namespace {

namespace fs = std::filesystem;

const std::uint32_t kTextSize = static_cast<std::uint32_t>(kHakDescription.size());
const std::uint32_t kKeyList = 160 + kTextSize + 9;

class HakWriterTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder_);
  }

  void Put(const std::string& name, const std::string& content) {
    std::ofstream(folder_ / name, std::ios::binary) << content;
  }
  std::vector<std::string> Left() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::byte> Pack() {
    std::stringstream out;
    std::string error;
    EXPECT_TRUE(PackHak(folder_, out, &error)) << error;
    std::string s = out.str();
    auto bytes = std::as_bytes(std::span(s.data(), s.size()));
    return {bytes.begin(), bytes.end()};
  }

  test::TempFolder folder_{"haktest"};
};

TEST_F(HakWriterTest, PacksEveryFileAfterTheHeaderAndLeavesTheFolderEmpty) {
  Put("tds10pal.itp", "palette");
  Put("tds10.set", "[GENERAL]\r\n");
  auto bytes = Pack();
  EXPECT_EQ(Left(), std::vector<std::string>{});

  const std::uint32_t n = 2;
  const std::uint32_t firstData = 160 + (kTextSize + 9) + 32 * n;
  ASSERT_EQ(bytes.size(), firstData + 11 + 7);
  ByteReader reader(bytes);
  EXPECT_EQ(reader.FixedText(8), "HAK V1.0");
  for (std::uint32_t expected : {1u, 0u, n, 160u, kKeyList, kKeyList + 24 * n, 0u, 0u, 0u})
    EXPECT_EQ(reader.U32(), expected);
  for (std::byte b : reader.Bytes(116)) EXPECT_EQ(b, std::byte{0});
  EXPECT_EQ(reader.U32(), 0u);              // LanguageID
  EXPECT_EQ(reader.U32(), kTextSize + 2);   // one more than the bytes that follow
  EXPECT_EQ(reader.CString(), std::string(kHakDescription));
  EXPECT_EQ(reader.Position(), kKeyList);

  auto hak = ReadHak(bytes);
  ASSERT_TRUE(hak);
  EXPECT_EQ(hak->description, kHakDescription);
  ASSERT_EQ(hak->resources.size(), n);
  // Packed in name order.
  const HakResource& set = hak->resources[0];
  const HakResource& pal = hak->resources[1];
  EXPECT_EQ(set.resRef, "tds10");
  EXPECT_EQ(set.type, 2013);
  EXPECT_EQ(set.id, 0u);
  EXPECT_EQ(set.offset, firstData);
  EXPECT_EQ(hak->Text(set), "[GENERAL]\r\n");
  EXPECT_EQ(pal.resRef, "tds10pal");
  EXPECT_EQ(pal.type, 2030);
  EXPECT_EQ(pal.id, 1u);
  EXPECT_EQ(pal.offset, firstData + 11);
  EXPECT_EQ(hak->Text(pal), "palette");
  EXPECT_EQ(hak->Find("tds10pal", 2030), &pal);
  EXPECT_EQ(hak->Find("tds10pal", 2013), nullptr);
}

TEST_F(HakWriterTest, EmptyFolderGivesHeaderAndDescriptionOnly) {
  auto bytes = Pack();
  ASSERT_EQ(bytes.size(), kKeyList);
  ByteReader reader(bytes);
  reader.Seek(16);
  EXPECT_EQ(reader.U32(), 0u);  // EntryCount
  reader.Seek(24);
  EXPECT_EQ(reader.U32(), kKeyList);
  EXPECT_EQ(reader.U32(), kKeyList);
  auto hak = ReadHak(bytes);
  ASSERT_TRUE(hak);
  EXPECT_TRUE(hak->resources.empty());
  EXPECT_EQ(hak->description, kHakDescription);
}

// A resource is named up to the first dot and typed by the three characters
// after it; what the table does not know, and hidden files, stay behind.
TEST_F(HakWriterTest, NamesStopAtTheFirstDot) {
  Put("zeta.ini", "0 tds10_dtype00");
  Put("Mid.mdl.bak", "model");
  Put("alpha.tga", "");
  Put("abcdefghijklmnopqrs.wok", "walk");
  Put("notes.txt", "keep");
  Put("b.x.tga", "keep");
  Put("noextension", "keep");
  Put(".hidden.mdl", "keep");
  fs::create_directory(folder_ / "sub.mdl");
  auto hak = ReadHak(Pack());
  ASSERT_TRUE(hak);
  std::vector<std::string> listed;
  for (const auto& r : hak->resources)
    listed.push_back(r.resRef + " " + std::to_string(r.type) + " " + std::to_string(r.size) + " " +
                     std::string(hak->Text(r)));
  EXPECT_EQ(listed, (std::vector<std::string>{"Mid 2002 5 model", "abcdefghijklmnop 2016 4 walk", "alpha 3 0 ",
                                              "zeta 7 15 0 tds10_dtype00"}));
  EXPECT_EQ(Left(), (std::vector<std::string>{".hidden.mdl", "b.x.tga", "noextension", "notes.txt", "sub.mdl"}));
}

TEST(HakResourceType, ReadsTheThreeCharactersAfterTheFirstDot) {
  const std::pair<const char*, int> cases[] = {
      {"a.tga", 3},     {"a.ini", 7},      {"a.mdl", 2002}, {"a.set", 2013}, {"a.wok", 2016},
      {"a.2da", 2017},  {"a.itp", 2030},   {"a.mdlx", 2002}, {"a.MDL", -1},  {"a.md", -1},
      {"a.b.mdl", -1},  {"a", -1},         {"a.", -1}};
  for (const auto& [name, type] : cases) {
    auto got = HakResourceType(name);
    EXPECT_EQ(got ? int(*got) : -1, type) << name;
  }
}

TEST(PackHak, MissingFolderFails) {
  std::stringstream out;
  std::string error;
  EXPECT_FALSE(PackHak("/nonexistent/kestrel-hak-folder", out, &error));
  EXPECT_NE(error.find("/nonexistent/kestrel-hak-folder"), std::string::npos) << error;
}

TEST_F(HakWriterTest, WritesToAFileStream) {
  Put("tds10.ini", "0 tds10_dtype00");
  auto target = folder_.Path().parent_path() / (folder_.Path().filename().string() + ".hak");
  {
    std::ofstream out(target, std::ios::binary);
    ASSERT_TRUE(PackHak(folder_, out));
  }
  std::string error;
  auto hak = ReadHak(target, &error);
  fs::remove(target);
  ASSERT_TRUE(hak) << error;
  ASSERT_EQ(hak->resources.size(), 1u);
  EXPECT_EQ(hak->Text(hak->resources[0]), "0 tds10_dtype00");
}

void SetU32(std::vector<std::byte>& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::byte>(v >> (8 * i));
}

TEST_F(HakWriterTest, ReaderRefusesBrokenArchives) {
  Put("tds10.set", "set");
  Put("tds10.ini", "ini");
  const auto good = Pack();
  struct Case {
    const char* what;
    void (*damage)(std::vector<std::byte>&);
    const char* message;
  };
  const Case cases[] = {
      {"short header", [](std::vector<std::byte>& b) { b.resize(100); }, "shorter than an ERF header"},
      {"file type", [](std::vector<std::byte>& b) { b[0] = std::byte{'X'}; }, "not an ERF archive (file type \"XAK \")"},
      {"version", [](std::vector<std::byte>& b) { b[5] = std::byte{'2'}; }, "unsupported ERF version \"V2.0\""},
      {"entry count", [](std::vector<std::byte>& b) { SetU32(b, 16, 0x10000000); }, "key list outside the file"},
      {"key list", [](std::vector<std::byte>& b) { SetU32(b, 24, 0xfffffff0); }, "key list outside the file"},
      {"resource list", [](std::vector<std::byte>& b) { SetU32(b, 28, static_cast<std::uint32_t>(b.size()) - 8); },
       "resource list outside the file"},
      {"resource size", [](std::vector<std::byte>& b) { SetU32(b, kKeyList + 48 + 12, 0xffffffff); },
       "resource 1 (tds10) outside the file"},
      {"string", [](std::vector<std::byte>& b) { SetU32(b, 20, static_cast<std::uint32_t>(b.size()) - 2); },
       "localized string outside the file"},
  };
  for (const Case& c : cases) {
    auto bytes = good;
    c.damage(bytes);
    std::string error;
    EXPECT_FALSE(ReadHak(bytes, &error)) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
  }
  EXPECT_TRUE(ReadHak(good));
}

}  // namespace
}  // namespace kn
