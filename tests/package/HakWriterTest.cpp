#include "package/HakWriter.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <stop_token>
#include <string>
#include <vector>

#include "dsres/ByteReader.h"
#include "package/HakContents.h"
#include "package/HakReader.h"
#include "platform/Files.h"
#include "platform/StagedFiles.h"
#include "support/TempFolder.h"

namespace kn {
namespace {

const std::uint32_t kTextSize = static_cast<std::uint32_t>(kHakDescription.size());
const std::uint32_t kKeyList = 160 + kTextSize + 9;

class HakWriterTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder_);
    ASSERT_TRUE(files_);
  }

  void Put(const std::string& name, const std::string& content) { ASSERT_TRUE(files_->Write(name, content)); }
  // The HAK packed into a file in memory.
  std::vector<std::byte> Pack() {
    const int fd = ::memfd_create("hak", MFD_CLOEXEC);
    EXPECT_GE(fd, 0);
    Status packed = PackHak(*files_, fd);
    EXPECT_TRUE(packed) << (packed ? "" : packed.error().Text());
    std::vector<std::byte> bytes(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)));
    EXPECT_TRUE(ReadAllAt(fd, 0, bytes));
    ::close(fd);
    return bytes;
  }

  test::TempFolder folder_{"haktest"};
  Result<StagedFiles> files_ = StagedFiles::Create(folder_.Path());
};

TEST_F(HakWriterTest, PacksEveryFileAfterTheHeader) {
  Put("tds10pal.itp", "palette");
  Put("tds10.set", "[GENERAL]\r\n");
  auto bytes = Pack();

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

TEST_F(HakWriterTest, NoFilesGiveHeaderAndDescriptionOnly) {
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
// after it; what the table does not know, and hidden files, are left out. A
// file written again is packed as last written.
TEST_F(HakWriterTest, NamesStopAtTheFirstDot) {
  Put("zeta.ini", "0 tds10_dtype00");
  Put("Mid.mdl.bak", "model");
  Put("alpha.tga", "");
  Put("abcdefghijklmnopqrs.wok", "walk");
  Put("notes.txt", "keep");
  Put("b.x.tga", "keep");
  Put("noextension", "keep");
  Put(".hidden.mdl", "keep");
  Put("zeta.ini", "0 tds10_dtype00");  // the same again
  auto hak = ReadHak(Pack());
  ASSERT_TRUE(hak);
  std::vector<std::string> listed;
  for (const auto& r : hak->resources)
    listed.push_back(r.resRef + " " + std::to_string(r.type) + " " + std::to_string(r.size) + " " +
                     std::string(hak->Text(r)));
  EXPECT_EQ(listed, (std::vector<std::string>{"Mid 2002 5 model", "abcdefghijklmnop 2016 4 walk", "alpha 3 0 ",
                                              "zeta 7 15 0 tds10_dtype00"}));
}

// Files larger than the piece the pack copies in, written in pieces and again.
TEST_F(HakWriterTest, LargeFilesAreCopiedWholeAsLastWritten) {
  std::string big(700 * 1024 + 17, 'x');
  for (std::size_t i = 0; i < big.size(); i += 4093) big[i] = static_cast<char>('a' + i % 26);
  Put("big.tga", "an earlier, shorter text");
  const std::string_view half1(big.data(), 300000), half2(big.data() + 300000, big.size() - 300000);
  const std::span<const std::byte> pieces[] = {std::as_bytes(std::span(half1)), std::as_bytes(std::span(half2))};
  ASSERT_TRUE(files_->Write("big.tga", pieces));
  Put("small.mdl", "after it");
  auto hak = ReadHak(Pack());
  ASSERT_TRUE(hak);
  ASSERT_EQ(hak->resources.size(), 2u);
  EXPECT_EQ(hak->Text(hak->resources[0]), big);
  EXPECT_EQ(hak->Text(hak->resources[1]), "after it");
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

// The pack refuses a store that failed before it, and a write that fails.
TEST_F(HakWriterTest, FailuresOfTheStoreOrTheHakStopThePack) {
  Put("tds10.ini", "0 tds10_dtype00");
  ASSERT_FALSE(files_->Write("no/file.mdl", std::string_view("x")));
  const int fd = ::memfd_create("hak", MFD_CLOEXEC);
  Status packed = PackHak(*files_, fd);
  ASSERT_FALSE(packed);
  EXPECT_EQ(packed.error().file, "no/file.mdl (staged in " + folder_.Path().string() + ")");
  ::close(fd);

  Result<StagedFiles> fresh = StagedFiles::Create(folder_.Path());
  ASSERT_TRUE(fresh);
  ASSERT_TRUE(fresh->Write("tds10.ini", std::string_view("0 tds10_dtype00")));
  Status closed = PackHak(*fresh, -1);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().reason, "Bad file descriptor");
}

void SetU32(std::vector<std::byte>& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::byte>(v >> (8 * i));
}

// A stop requested before the HAK is written ends it as cancelled, also when
// no file is to be made again (so that nothing is made on the pool).
TEST(HakContents, AStopRequestedBeforeTheWriteCancelsIt) {
  test::TempFolder folder{"hakcontents"};
  ASSERT_TRUE(folder);
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    HakContents files(folder.Path());
    ASSERT_TRUE(files.Write("a.txt", std::string("first")));
    ASSERT_TRUE(files.Write("b.txt", std::string("second")));
    std::stop_source stop;
    stop.request_stop();
    const int fd = ::memfd_create("hak", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    const Status written = files.WriteHak(fd, SystemFileCalls(), threads, stop.get_token());
    ::close(fd);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().Text(), "cancelled");
  }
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
    auto hak = ReadHak(bytes);
    ASSERT_FALSE(hak) << c.what;
    EXPECT_EQ(hak.error().reason, c.message) << c.what;
  }
  EXPECT_TRUE(ReadHak(good));

  // A file is named with why it cannot be read, or what is wrong in it.
  auto missing = ReadHak(folder_ / "missing.hak");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), (folder_ / "missing.hak").string() + ": cannot read it: No such file or directory");
  auto bad = good;
  SetU32(bad, 16, 0x10000000);
  ASSERT_TRUE(WriteFileAtomically(folder_ / "bad.hak", bad));
  auto refused = ReadHak(folder_ / "bad.hak");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(), (folder_ / "bad.hak").string() + " at byte 24: key list outside the file");
}

}  // namespace
}  // namespace kn
