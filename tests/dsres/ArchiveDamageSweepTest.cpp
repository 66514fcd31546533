// Every byte of a mid-sized archive's index changed, one at a time: the
// archive opens, says what is wrong, reads what it can and stays within a
// small multiple of its size in memory. The peak of what this process holds
// is counted by its own operator new; a build without sanitizers also runs
// the sweep in a child under an address-space limit (setrlimit), so that an
// allocation beyond it ends the child instead of the machine's memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <string>

#include "dsres/ReadEntry.h"
#include "dsres/ResourceArchive.h"
#include "tools/formats/ArchiveWriter.h"

namespace {

std::atomic<std::size_t> gHeld{0};
std::atomic<std::size_t> gPeak{0};

void* Take(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  std::size_t held = gHeld += malloc_usable_size(p);
  std::size_t peak = gPeak.load();
  while (held > peak && !gPeak.compare_exchange_weak(peak, held)) {
  }
  return p;
}

void Give(void* p) {
  if (p == nullptr) return;
  gHeld -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return Take(size); }
void* operator new[](std::size_t size) { return Take(size); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }

namespace kn {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Nested directories of stored and zlib files: an index of some kilobytes.
ArchiveImage MidSizedWorld() {
  ArchiveBuilder b;
  for (int d = 0; d < 6; ++d) {
    for (int f = 0; f < 12; ++f) {
      std::string path = "art/terrain/set" + std::to_string(d) + "/sub" + std::to_string(f % 3) + "/t_set0" +
                         std::to_string(d) + "_node-" + std::to_string(f);
      if (f % 2 == 0)
        b.AddFile(path + ".sno", std::string(40 + f, static_cast<char>('a' + f)));
      else
        b.AddFile(path + ".raw", std::string(3000, static_cast<char>('a' + d)), ArchiveFileOptions::Zlib(1024));
    }
  }
  b.AddDirectory("art/empty");
  return b.Build();
}

void ReadAll(const ResourceArchive& archive, const ResourceEntry& entry) {
  (void)ReadEntry(archive, &entry);
  for (const ResourceEntry& child : entry.children) ReadAll(archive, child);
}

// The most held at once while the damaged archive is opened, read whole and
// searched, over all flips; the first flip that breaks a promise is named.
struct Sweep {
  std::size_t worstPeak = 0;
  std::size_t worstAt = 0;
  std::string broken;  // empty when every flip kept its promises
};

// Bytes at even offsets are inverted, at odd ones three low bits flipped:
// every field gets a huge value in one byte and a near one in the next.
Sweep FlipEveryIndexByte(const ArchiveImage& image) {
  Sweep sweep;
  const std::size_t end = image.dataOffset;
  for (std::size_t at = image.directorySetOffset; at < end; ++at) {
    std::vector<std::byte> bytes = image.bytes;
    bytes[at] ^= std::byte{at % 2 == 0 ? std::uint8_t{0xFF} : std::uint8_t{0x07}};
    const std::size_t before = gHeld.load();
    gPeak = before;
    {
      auto archive = OpenArchiveFromMemory(std::move(bytes));
      if (!archive->Health() && archive->Health().error().Text().empty()) {
        sweep.broken = "a fault without words at byte " + std::to_string(at);
        return sweep;
      }
      ReadAll(*archive, archive->Root());
      (void)FindEntry(*archive, "t_set03_node-7", ".raw", std::nullopt);
    }
    const std::size_t peak = gPeak.load() - before;
    if (peak > sweep.worstPeak) {
      sweep.worstPeak = peak;
      sweep.worstAt = at;
    }
  }
  return sweep;
}

TEST(ArchiveDamageSweep, EveryIndexByteChangedStaysWithinMemoryAndSaysWhy) {
  const ArchiveImage image = MidSizedWorld();
  ASSERT_GT(image.dataOffset - image.directorySetOffset, 4000u);
  // The tree, its names and one entry's content at a time, with room to
  // spare (a sound open holds about five times the archive): damage that
  // reads the same records over and over goes far past it.
  const std::size_t bound = 8 * image.bytes.size() + (16u << 10);

  auto sweepAll = [&] {
    Sweep sweep = FlipEveryIndexByte(image);
    if (!sweep.broken.empty()) return sweep.broken;
    if (sweep.worstPeak > bound)
      return "flipping byte " + std::to_string(sweep.worstAt) + " held " + std::to_string(sweep.worstPeak) +
             " bytes at once; the bound is " + std::to_string(bound);
    return std::string();
  };

  if (kSanitized) {
    // The sanitizer reserves its shadow memory up front: an address-space
    // limit would refuse every allocation. The counted peak is the measure.
    EXPECT_EQ(sweepAll(), "");
    return;
  }
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    // What the process maps now, and the bound on top: read from /proc.
    std::size_t mapped = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      unsigned long pages = 0;
      if (std::fscanf(statm, "%lu", &pages) == 1) mapped = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
      std::fclose(statm);
    }
    limit.rlim_cur = mapped + 4 * bound + (64u << 20);
    ::setrlimit(RLIMIT_AS, &limit);
    try {
      std::string broken = sweepAll();
      if (!broken.empty()) std::fprintf(stderr, "%s\n", broken.c_str());
      std::_Exit(broken.empty() ? 0 : 1);
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "an allocation went past the memory limit\n");
      std::_Exit(2);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the sweep ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kn
