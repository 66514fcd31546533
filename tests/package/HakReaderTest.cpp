#include "package/HakReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "tools/formats/ArchiveWriter.h"

namespace kn {
namespace {

// Why a HAK is refused, with a failure when it is not.
std::string Refusal(const Result<Hak>& read) {
  EXPECT_FALSE(read);
  return read ? std::string() : read.error().Text();
}

struct ErfResource {
  std::string resRef;  // up to 16 characters; all 16 leave no NUL
  std::uint16_t type;
  std::string data;
};

// An ERF laid out as other writers do it, apart from HakWriter: the header,
// the localized string, then a gap, the key list, another gap, the resource
// list and the data in reverse order, so the reader must follow every offset.
struct ErfImage {
  std::vector<std::byte> bytes;
  std::size_t keyList = 0, resourceList = 0;
};

ErfImage BuildErf(const std::string& fileType, const std::vector<ErfResource>& resources,
                  const std::optional<std::string>& description, std::uint32_t stringSizeExtra = 0) {
  ErfImage image;
  std::vector<std::byte>& b = image.bytes;
  auto append = [&](std::string_view text) {
    for (char c : text) b.push_back(static_cast<std::byte>(c));
  };
  auto u32 = [&](std::uint32_t v) {
    b.resize(b.size() + 4);
    PutU32(b, b.size() - 4, v);
  };
  append(fileType);
  append("V1.0");
  b.resize(160);
  const auto count = static_cast<std::uint32_t>(resources.size());
  PutU32(b, 8, description ? 1 : 0);
  PutU32(b, 16, count);
  if (description) {
    PutU32(b, 20, 160);
    u32(0);  // LanguageID
    u32(static_cast<std::uint32_t>(description->size() + 1) + stringSizeExtra);
    append(*description);
    b.push_back(std::byte{0});
  }
  b.resize(b.size() + 8, std::byte{0xEE});
  image.keyList = b.size();
  PutU32(b, 24, static_cast<std::uint32_t>(image.keyList));
  for (std::size_t i = 0; i < resources.size(); ++i) {
    const std::size_t at = b.size();
    append(resources[i].resRef);
    b.resize(at + 16);
    u32(static_cast<std::uint32_t>(i));
    b.resize(b.size() + 4);
    PutU16(b, b.size() - 4, resources[i].type);
  }
  b.resize(b.size() + 4, std::byte{0xEE});
  image.resourceList = b.size();
  PutU32(b, 28, static_cast<std::uint32_t>(image.resourceList));
  b.resize(b.size() + 8 * resources.size());
  for (std::size_t i = resources.size(); i-- > 0;) {
    PutU32(b, image.resourceList + 8 * i, static_cast<std::uint32_t>(b.size()));
    PutU32(b, image.resourceList + 8 * i + 4, static_cast<std::uint32_t>(resources[i].data.size()));
    append(resources[i].data);
  }
  return image;
}

const std::vector<ErfResource> kResources = {
    {"tds10", 2013, "[GENERAL]\r\n"},
    {"sixteen_letters_", 2002, "model"},  // fills the name field
    {"tds10", 7, "0 tds10_dtype00"},      // the same name, another type
    {"empty", 3, ""},
};

TEST(HakReader, FollowsTheOffsetsOfEveryList) {
  auto hak = ReadHak(BuildErf("HAK ", kResources, "A test HAK").bytes);
  ASSERT_TRUE(hak);
  EXPECT_EQ(hak->fileType, "HAK ");
  EXPECT_EQ(hak->version, "V1.0");
  EXPECT_EQ(hak->description, "A test HAK");
  ASSERT_EQ(hak->resources.size(), kResources.size());
  for (std::size_t i = 0; i < kResources.size(); ++i) {
    SCOPED_TRACE(i);
    const HakResource& r = hak->resources[i];
    EXPECT_EQ(r.resRef, kResources[i].resRef);
    EXPECT_EQ(r.id, i);
    EXPECT_EQ(r.type, kResources[i].type);
    EXPECT_EQ(hak->Text(r), kResources[i].data);
  }
  EXPECT_EQ(hak->Find("tds10", 7), &hak->resources[2]);
  EXPECT_EQ(hak->Find("tds10", 2013), &hak->resources[0]);
  EXPECT_EQ(hak->Find("tds10", 2002), nullptr);
  EXPECT_EQ(hak->Find("TDS10", 7), nullptr);  // names are compared as stored
}

TEST(HakReader, TakesEveryErfKindAndAnyDescription) {
  for (const char* type : {"ERF ", "MOD "}) {
    auto hak = ReadHak(BuildErf(type, kResources, "d").bytes);
    ASSERT_TRUE(hak) << type;
    EXPECT_EQ(hak->fileType, type);
  }
  // No language: no description.
  auto none = ReadHak(BuildErf("HAK ", {}, std::nullopt).bytes);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->description, "");
  EXPECT_TRUE(none->resources.empty());
  // A string size that counts beyond the string's NUL, past the end of a file of no resources.
  auto image = BuildErf("HAK ", {}, "text", 0);
  image.bytes.resize(image.keyList);  // nothing after the string but the gap
  PutU32(image.bytes, 24, static_cast<std::uint32_t>(image.bytes.size()));
  PutU32(image.bytes, 28, static_cast<std::uint32_t>(image.bytes.size()));
  PutU32(image.bytes, 164, 1000);  // the string's size, after its LanguageID
  auto beyond = ReadHak(image.bytes);
  ASSERT_TRUE(beyond);
  EXPECT_EQ(beyond->description, "text");
}

TEST(HakReader, RefusesAResourceOnePastTheEndAndNamesIt) {
  auto image = BuildErf("HAK ", kResources, "d");
  // Resource 3 holds no bytes: starting at the file's end it fits, one further it does not.
  const std::size_t empty = image.resourceList + 8 * 3;
  const auto end = static_cast<std::uint32_t>(image.bytes.size());
  PutU32(image.bytes, empty, end);
  auto hak = ReadHak(image.bytes);
  ASSERT_TRUE(hak);
  EXPECT_TRUE(hak->Data(hak->resources[3]).empty());
  PutU32(image.bytes, empty, end + 1);
  std::string error;
  error = Refusal(ReadHak(image.bytes));
  EXPECT_NE(error.find("resource 3 (empty) outside the file"), std::string::npos) << error;
  // A size whose end passes 2^32 is refused too.
  image = BuildErf("HAK ", kResources, "d");
  PutU32(image.bytes, image.resourceList + 4, 0xFFFFFFFF);
  error = Refusal(ReadHak(image.bytes));
  EXPECT_NE(error.find("resource 0 (tds10) outside the file"), std::string::npos) << error;
}

TEST(HakReader, AFileThatCannotBeReadOrIsNoHakIsNamed) {
  test::TempFolder folder("hakreader");
  ASSERT_TRUE(folder);
  std::string error;
  error = Refusal(ReadHak(folder / "missing.hak"));
  EXPECT_NE(error.find((folder / "missing.hak").string()), std::string::npos) << error;

  const auto path = folder / "short.hak";
  std::ofstream(path, std::ios::binary) << "HAK V1.0";
  error = Refusal(ReadHak(path));
  EXPECT_NE(error.find(path.string()), std::string::npos) << error;
  EXPECT_NE(error.find("shorter than an ERF header"), std::string::npos) << error;
}

}  // namespace
}  // namespace kn
