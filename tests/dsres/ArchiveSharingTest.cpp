// One archive shared by several threads: lookups (new patterns and
// remembered ones) and reads (stored and zlib entries, from a file and from
// memory) run side by side and each gives what it gives alone. Run under
// ThreadSanitizer (preset tsan) it also shows that they share nothing unguarded.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dsres/ReadEntry.h"
#include "dsres/ResourceArchive.h"
#include "platform/Files.h"
#include "support/TempFolder.h"
#include "tools/formats/ArchiveWriter.h"

namespace kn {
namespace {

constexpr int kFiles = 64;
constexpr int kThreads = 8;

std::string Content(int i) { return std::string(static_cast<std::size_t>(300 + 37 * i), static_cast<char>('a' + i % 26)); }
std::string Name(int i) { return "t_set" + std::to_string(i % 4) + "_node" + std::to_string(i) + ".sno"; }

ArchiveBuilder World() {
  ArchiveBuilder b;
  for (int i = 0; i < kFiles; ++i) {
    b.AddFile("art/terrain/dir" + std::to_string(i % 5) + "/" + Name(i), Content(i),
              i % 2 == 0 ? ArchiveFileOptions::Zlib() : ArchiveFileOptions{});
  }
  return b;
}

// Every thread looks every file up (in its own order, so that the first
// search of a pattern happens in any thread) and reads it; false on any
// difference from what the file holds.
bool LookUpAndReadAll(const ResourceArchive& archive, int thread) {
  bool same = true;
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < kFiles; ++k) {
      int i = (k * 7 + thread * 13) % kFiles;
      const ResourceEntry* entry = archive.Find("_node" + std::to_string(i) + ".", std::nullopt, std::nullopt);
      auto read = archive.Read(entry);
      same = same && entry != nullptr && read && read->faults.empty() &&
             std::string(reinterpret_cast<const char*>(read->bytes.data()), read->bytes.size()) == Content(i);
      // A pattern that matches nothing is remembered too.
      same = same && archive.Find("missing" + std::to_string(i), ".raw", "set9") == nullptr;
    }
  }
  return same;
}

void RunSideBySide(const ResourceArchive& archive) {
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&archive, &good, t] {
      if (LookUpAndReadAll(archive, t)) ++good;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good.load(), kThreads);
}

TEST(ArchiveSharing, LookupsAndReadsFromSeveralThreadsOfAFileArchive) {
  test::TempFolder dir("share");
  ASSERT_TRUE(dir);
  ASSERT_TRUE(WriteFileAtomically(dir / "terrain.dsres", std::span<const std::byte>(World().Bytes())));
  auto archive = OpenArchive(dir / "terrain.dsres");
  ASSERT_TRUE(archive->Health().ok());
  RunSideBySide(*archive);
}

TEST(ArchiveSharing, LookupsAndReadsFromSeveralThreadsOfAnArchiveInMemory) {
  auto archive = OpenArchiveFromMemory(World().Bytes());
  ASSERT_TRUE(archive->Health().ok());
  RunSideBySide(*archive);
}

}  // namespace
}  // namespace kn
