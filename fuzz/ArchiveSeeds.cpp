// Writes a seed corpus for ArchiveFuzz: small archives made by our writer
// that cover every storage kind and record shape the reader knows.
//
//   ArchiveSeeds <folder>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/formats/ArchiveWriter.h"

namespace {

std::vector<std::byte> Pattern(std::size_t size) {
  std::vector<std::byte> out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::byte>((i / 3) % 97);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  std::vector<std::pair<std::string, kn::ArchiveBuilder>> seeds;

  {
    kn::ArchiveBuilder b;
    b.AddFile("art/terrain/t_abc01_floor.sno", "floor");
    b.AddFile("art/bitmaps/b_t_abc01_wall.raw", "wall");
    b.AddDirectory("art/empty");
    seeds.emplace_back("stored", std::move(b));
  }
  {
    kn::ArchiveBuilder b;
    b.AddFile("a/chunks.raw", Pattern(3000), kn::ArchiveFileOptions::Zlib(1024));
    auto extra = kn::ArchiveFileOptions::Zlib(512);
    extra.extraBytes = 7;
    extra.storedChunks = {1};
    b.AddFile("a/extra.raw", Pattern(1500), extra);
    b.AddFile("single.raw", Pattern(900), kn::ArchiveFileOptions::Zlib(0));
    seeds.emplace_back("zlib", std::move(b));
  }
  {
    kn::ArchiveBuilder b;
    kn::ArchiveFileOptions broken;
    broken.invalid = true;
    b.AddFile("t_abc01_floor.sno", "broken", broken);
    auto other = kn::ArchiveFileOptions::Zlib(256);
    other.kindOverride = 2;
    b.AddFile("kind2.raw", Pattern(600), other);
    b.Root().AddDirectory("").AddFile(std::string(70, 'n'), "long");
    b.Root().AddDirectory("ab").AddDirectory("abcde").AddFile("x", std::span<const std::byte>{});
    seeds.emplace_back("shapes", std::move(b));
  }

  for (const auto& [name, builder] : seeds) {
    std::string error;
    if (!builder.Save(folder / (name + ".dsres"), &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
