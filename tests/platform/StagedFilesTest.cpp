// The build's staged files and pending HAK: what they keep, that a failure
// sticks, and that nothing of them is left on disk but a finished file.
#include "platform/StagedFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/Files.h"
#include "support/FailingWriter.h"
#include "support/TempFolder.h"

namespace kn {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

TEST(StagedFiles, KeepTheLastWriteOfEachNameAndLeaveNoFileOnDisk) {
  test::TempFolder folder("stagetest");
  ASSERT_TRUE(folder);
  auto files = StagedFiles::Create(folder.Path());
  ASSERT_TRUE(files);
  ASSERT_TRUE(files->Write("b.mdl", std::string_view("a longer first text")));
  const std::string a = "piece one ", b = "piece two";
  const std::span<const std::byte> pieces[] = {std::as_bytes(std::span(a)), std::as_bytes(std::span(b))};
  ASSERT_TRUE(files->Write("a.mdl", pieces));
  ASSERT_TRUE(files->Write("b.mdl", std::string_view("second")));
  ASSERT_TRUE(files->Write("empty.wok", std::string_view()));
  EXPECT_EQ(*files->Text("a.mdl"), a + b);
  EXPECT_EQ(*files->Text("b.mdl"), "second");
  EXPECT_EQ(*files->Text("empty.wok"), "");
  std::vector<std::string> names;
  for (const auto& [name, where] : files->Files()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.mdl", "b.mdl", "empty.wok"}));
  EXPECT_TRUE(Listing(folder).empty());  // the scratch file has no name
  EXPECT_FALSE(files->Text("missing.mdl"));
}

TEST(StagedFiles, AFailureSticksAndNamesTheFileAndTheReason) {
  test::TempFolder folder("stagetest");
  ASSERT_TRUE(folder);
  const std::string where = " (staged in " + folder.Path().string() + ")";
  struct Case {
    const char* what;
    std::uint64_t budget;
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"a full disk", 5, "x.mdl", "x.mdl" + where + ": No space left on device"},
      {"a name that is no file", 1000, "sub/x.mdl", "sub/x.mdl" + where + ": not a plain file name"},
      {"an empty name", 1000, "", where + ": not a plain file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::FailingWriter writer(c.budget);
    auto files = StagedFiles::Create(folder.Path(), writer);
    ASSERT_TRUE(files);
    ASSERT_TRUE(files->Write("first.ini", std::string_view("ok")));
    Status failed = files->Write(c.name, std::string_view("more than five bytes"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().Text(), c.text);
    // Every later write and read fails the same way, though it would succeed.
    Status later = files->Write("later.ini", std::string_view(""));
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error().Text(), c.text);
    EXPECT_FALSE(files->Text("first.ini"));
    ASSERT_FALSE(files->Health());
    EXPECT_EQ(files->Health().error().Text(), c.text);
  }
  EXPECT_FALSE(StagedFiles::Create(folder / "missing"));
}

std::string MadeText(const Remake& again) {
  auto made = again.Make();
  if (!made) return "fails: " + made.error().reason;
  std::string text;
  for (std::span<const std::byte> piece : made->pieces) text.append(reinterpret_cast<const char*>(piece.data()), piece.size());
  return text;
}

// Bytes set aside from many threads at once come back as they were, each its
// own, after the file has gone from the caller; the file never has a name.
TEST(SpillFile, GivesBackWhatEachThreadSetAside) {
  test::TempFolder folder("spilltest");
  ASSERT_TRUE(folder);
  std::vector<std::shared_ptr<const Remake>> kept(8 * 50);
  {
    auto spill = SpillFile::Create(folder.Path());
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < 8; ++t)
      threads.emplace_back([&, t] {
        for (std::size_t i = t; i < kept.size(); i += 8) {
          const std::string text(i % 7 == 0 ? 0 : 1000 + i, static_cast<char>('a' + i % 26));
          const std::string tail = "#" + std::to_string(i);
          const std::span<const std::byte> pieces[] = {std::as_bytes(std::span(text)), std::as_bytes(std::span(tail))};
          kept[i] = spill->Keep(pieces);
        }
      });
    threads.clear();
    EXPECT_TRUE(Listing(folder).empty());
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    ASSERT_TRUE(kept[i]);
    EXPECT_EQ(MadeText(*kept[i]), std::string(i % 7 == 0 ? 0 : 1000 + i, static_cast<char>('a' + i % 26)) + "#" +
                                      std::to_string(i));
  }
}

// What cannot be written is not taken (the caller keeps it); what cannot be
// read back fails with the reason and where it was set aside.
TEST(SpillFile, AWriteThatFailsKeepsNothingAndAFailedReadSaysWhy) {
  test::TempFolder folder("spilltest");
  ASSERT_TRUE(folder);
  const std::string text(5000, 'x');
  const std::span<const std::byte> pieces[] = {std::as_bytes(std::span(text))};
  test::FailingWriter full(100);
  EXPECT_FALSE(SpillFile::Create(folder.Path(), full)->Keep(pieces));
  test::FailingWriter readsFail;
  auto spill = SpillFile::Create(folder.Path(), readsFail);
  auto kept = spill->Keep(pieces);
  ASSERT_TRUE(kept);
  EXPECT_EQ(MadeText(*kept), text);
  readsFail.failReads = true;
  EXPECT_NE(MadeText(*kept).find("(set aside in " + folder.Path().string() + ")"), std::string::npos);
}

TEST(PendingFile, IsPutInPlaceOnlyWhenCommittedAndLeavesNothingElse) {
  test::TempFolder folder("pendtest");
  ASSERT_TRUE(folder);
  const fs::path target = folder / "x.hak";
  ASSERT_TRUE(WriteFileAtomically(target, std::string_view("previous")));
  auto text = [&] {
    auto bytes = ReadWholeFile(target);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : "<none>";
  };
  const std::string_view next = "next";
  const std::span<const std::byte> pieces[] = {std::as_bytes(std::span(next))};
  {
    PendingFile discarded;  // abandoned: the previous file stays
    ASSERT_TRUE(discarded.Create(target));
    ASSERT_TRUE(WriteAllAt(SystemFileCalls(), discarded.Fd(), 0, pieces));
  }
  EXPECT_EQ(text(), "previous");
  {
    PendingFile unflushed;  // a flush that fails keeps the previous file too
    ASSERT_TRUE(unflushed.Create(target));
    ASSERT_TRUE(WriteAllAt(SystemFileCalls(), unflushed.Fd(), 0, pieces));
    test::FailingWriter writer;
    writer.failSync = true;
    Status committed = unflushed.Commit(writer);
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().reason, "Input/output error");
  }
  EXPECT_EQ(text(), "previous");
  EXPECT_EQ(Listing(folder), std::vector<std::string>{"x.hak"});
  PendingFile pending;
  ASSERT_TRUE(pending.Create(target));
  ASSERT_TRUE(WriteAllAt(SystemFileCalls(), pending.Fd(), 0, pieces));
  ASSERT_TRUE(pending.Commit());
  EXPECT_EQ(text(), "next");
  EXPECT_EQ(Listing(folder), std::vector<std::string>{"x.hak"});
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::owner_write);

  PendingFile nowhere;
  Status made = nowhere.Create(folder / "missing" / "x.hak");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().reason, "No such file or directory");
  auto missing = ReadWholeFile(folder / "missing.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), (folder / "missing.txt").string() + ": No such file or directory");
}

// Where the filesystem cannot make files without a name, the scratch file is
// removed at once and the pending file has a hidden name beside its target
// until it is committed or discarded; leftovers of a build killed outright are
// removed by the next one, unless someone holds them or they are new.
TEST(PendingFile, WithoutNamelessFilesANamedOneIsUsedAndItsLeftoversRemoved) {
  test::TempFolder folder("pendtest");
  ASSERT_TRUE(folder);
  test::FailingWriter writer;
  writer.nameless = false;
  auto files = StagedFiles::Create(folder.Path(), writer);
  ASSERT_TRUE(files);
  ASSERT_TRUE(files->Write("a.mdl", std::string_view("text")));
  EXPECT_EQ(*files->Text("a.mdl"), "text");
  EXPECT_TRUE(Listing(folder).empty());

  const fs::path target = folder / "x.hak";
  auto hidden = [&] {
    std::vector<std::string> names;
    for (const std::string& name : Listing(folder))
      if (name.rfind(".x.hak.", 0) == 0) names.push_back(name);
    return names;
  };
  {
    PendingFile discarded;
    ASSERT_TRUE(discarded.Create(target, writer));
    EXPECT_EQ(hidden().size(), 1u);
  }
  EXPECT_TRUE(Listing(folder).empty());

  // Three leftovers of the same kind: old, new, and old but held by a live build.
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  for (const char* name : {".x.hak.AAAAAA", ".x.hak.BBBBBB", ".x.hak.CCCCCC", ".y.hak.DDDDDD", ".x.hak.EEEEEEE"})
    ASSERT_TRUE(WriteFileAtomically(folder / name, std::string_view("left")));
  for (const char* name : {".x.hak.AAAAAA", ".x.hak.CCCCCC", ".y.hak.DDDDDD", ".x.hak.EEEEEEE"})
    fs::last_write_time(folder / name, old);
  const int held = ::open((folder / ".x.hak.CCCCCC").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  PendingFile pending;
  ASSERT_TRUE(pending.Create(target, writer));
  const std::string_view next = "next";
  const std::span<const std::byte> pieces[] = {std::as_bytes(std::span(next))};
  ASSERT_TRUE(WriteAllAt(writer, pending.Fd(), 0, pieces));
  ASSERT_TRUE(pending.Commit(writer));
  ::close(held);
  EXPECT_EQ(ReadWholeFile(target), std::vector<std::byte>(pieces[0].begin(), pieces[0].end()));
  std::vector<std::string> left = Listing(folder);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".x.hak.BBBBBB", ".x.hak.CCCCCC", ".x.hak.EEEEEEE", ".y.hak.DDDDDD", "x.hak"}));
}

}  // namespace
}  // namespace kn
