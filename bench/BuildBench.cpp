// The whole batch build of a world (kn-make-sample), then each of its phases
// timed on its own on the same world, and the floor: inflating every entry the
// build reads once and writing the HAK's bytes once.
//
//   BuildBench WORLD OUTDIR
//
// WORLD holds Terrain.dsres, Objects.dsres, sample.knw and placeables.2da;
// the HAK and the phases' scratch files go to OUTDIR. The phases are timed in
// isolation with the build's own functions, so the product carries no timing
// code. One line per figure: "name<TAB>seconds" (or the unit named).

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dsres/Archives.h"
#include "dsres/AspectMesh.h"
#include "dsres/ExportRun.h"
#include "dsres/NodeMesh.h"
#include "dsres/ReadEntry.h"
#include "dsres/ResourceArchive.h"
#include "dsres/RawImage.h"
#include "dsres/TextureExport.h"
#include "dsres/TextureResRef.h"
#include "export/Grid.h"
#include "export/Minimap.h"
#include "export/PlaceableModel.h"
#include "export/TextWriter.h"
#include "export/TileModels.h"
#include "export/TrimeshBlock.h"
#include "export/Walkmesh.h"
#include "package/BuildHak.h"
#include "package/HakWriter.h"
#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "platform/Settings.h"
#include "platform/StagedFiles.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/Scene.h"
#include "raster/RasterTexture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

long PeakKilobytes() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return use.ru_maxrss;
}

// Wall seconds of one run of work.
double Seconds(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void Figure(const char* name, double value) { std::printf("%s\t%.3f\n", name, value); }

struct World {
  std::unique_ptr<kn::ResourceArchive> terrain, objects;
  kn::ScriptedShell shell;
  kn::ArchiveSet Set() { return {*terrain, *objects, shell}; }
};

void Open(World& world, const fs::path& folder) {
  world.terrain = kn::OpenArchive(folder / "Terrain.dsres");
  world.objects = kn::OpenArchive(folder / "Objects.dsres");
}

// Every entry the build reads, in the order it reads them: a node entry the
// first time it is placed under a name (the build keeps the parsed mesh),
// every texture the first time it is used, every aspect and its textures. Collected on archives of its own, so that the lookups
// timed later start cold.
struct Reads {
  std::vector<std::pair<const kn::ResourceArchive*, const kn::ResourceEntry*>> all;
  std::set<const kn::ResourceEntry*> distinct;
  void Add(const kn::ResourceArchive& archive, const kn::ResourceEntry* entry) {
    if (!entry) return;
    all.emplace_back(&archive, entry);
    distinct.insert(entry);
  }
};

// The lookups of the build for one world, each made once; with reads, also
// the texture lookups (from the parsed nodes and aspects) and what is read.
void Lookups(const kn::Project& project, kn::ArchiveSet archives, Reads* reads) {
  std::set<const kn::ResourceEntry*> textures;
  std::set<std::pair<const kn::ResourceEntry*, std::string>> nodeReads;
  kn::NodeMeshMemo memo;
  for (const auto& tile : project.tiles) {
    for (const kn::TileNode& node : tile->nodes) {
      const kn::ResourceEntry* entry = kn::FindEntry(archives.terrain, node.meshName, std::nullopt, std::nullopt);
      if (reads && nodeReads.emplace(entry, node.meshName).second) reads->Add(archives.terrain, entry);
    }
    if (!reads) continue;
    kn::SceneList scene = kn::LoadTileScene(*tile, archives, nullptr, &memo);
    for (const kn::ScenePart& part : scene) {
      if (!part.nodeMesh || part.partIndex != 0) continue;
      for (const kn::TextureGroup& group : part.nodeMesh->groups) {
        const kn::ResourceEntry* e = kn::FindNodeTexture(archives, group.textureName, part.nodeMesh->textureSet);
        if (e && textures.insert(e).second) reads->Add(archives.terrain, e);
      }
    }
  }
  for (const auto& placeable : project.placeables) {
    const kn::ResourceEntry* entry =
        kn::FindEntry(archives.objects, placeable->aspectName, std::string_view(), std::nullopt);
    if (reads) reads->Add(archives.objects, entry);
    if (!reads) continue;
    kn::SceneList scene = kn::LoadPlaceableScene(*placeable, archives);
    if (scene.empty() || !scene.front().aspectMesh) continue;
    for (const std::string& name : scene.front().aspectMesh->textureNames) {
      const kn::ResourceArchive* from = &archives.objects;
      const kn::ResourceEntry* e = kn::FindEntry(archives.objects, name, ".raw", std::nullopt);
      if (!e) {
        from = &archives.terrain;
        e = kn::FindEntry(archives.terrain, name, ".raw", std::nullopt);
      }
      if (e && textures.insert(e).second) reads->Add(*from, e);
    }
  }
}

// The texture lookups of the nodes and aspects, from their names.
struct TextureNames {
  std::vector<std::pair<std::string, std::string>> node;  // texture name, texture set
  std::vector<std::string> aspect;
};

void TextureLookups(const TextureNames& names, kn::ArchiveSet archives) {
  for (const auto& [name, set] : names.node) kn::FindNodeTexture(archives, name, set);
  for (const std::string& name : names.aspect)
    if (!kn::FindEntry(archives.objects, name, ".raw", std::nullopt))
      kn::FindEntry(archives.terrain, name, ".raw", std::nullopt);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: BuildBench WORLD OUTDIR\n");
    return 2;
  }
  const fs::path worldFolder = fs::absolute(argv[1]);
  const fs::path out = fs::absolute(argv[2]);
  fs::create_directories(out);
  const fs::path hak = out / "SampleWorld.hak";

  // ---- the whole build, as batch mode runs it (archives opened, project loaded)
  {
    fs::remove(hak);
    const double cpu0 = CpuSeconds();
    const double wall = Seconds([&] {
      World world;
      Open(world, worldFolder);
      kn::Project project;
      kn::SceneList scene;
      if (kn::LoadProject(worldFolder / "sample.knw", project, scene, world.shell) != kn::LoadResult::Loaded) {
        std::fprintf(stderr, "BuildBench: cannot load %s\n", (worldFolder / "sample.knw").c_str());
        std::exit(1);
      }
      kn::Settings settings;
      settings.hakPath = out.string() + "/";
      world.shell.answers = {true, true};
      kn::ArchiveSet archives = world.Set();
      kn::BuildContext context{project, settings, archives, world.shell, nullptr, nullptr, worldFolder};
      if (!kn::BuildHak(context, true).written) {
        std::fprintf(stderr, "BuildBench: the build wrote no HAK\n");
        std::exit(1);
      }
    });
    Figure("build.wall", wall);
    Figure("build.cpu", CpuSeconds() - cpu0);
    std::printf("build.peak_kb\t%ld\n", PeakKilobytes());
    std::printf("hak.bytes\t%ju\n", static_cast<std::uintmax_t>(fs::file_size(hak)));
  }

  kn::Project project;
  {
    kn::ScriptedShell shell;
    kn::SceneList scene;
    kn::LoadProject(worldFolder / "sample.knw", project, scene, shell);
  }
  std::size_t nodes = 0, cells = 0;
  for (const auto& tile : project.tiles) nodes += tile->nodes.size();

  // ---- the floor: every distinct entry inflated once, the HAK's bytes written once (and flushed, as the build does);
  // right after the build, before the phases below write their scratch files, whose write-back would slow its flush
  {
    World fresh;
    Open(fresh, worldFolder);
    Reads freshReads;
    Lookups(project, fresh.Set(), &freshReads);
    std::set<const kn::ResourceEntry*> done;
    const double inflate = Seconds([&] {
      for (const auto& [archive, entry] : freshReads.all)
        if (done.insert(entry).second) (void)kn::ReadEntry(*archive, entry);
    });
    const std::uintmax_t size = fs::file_size(hak);
    const fs::path copy = out / "floor.bin";
    std::vector<char> block(1 << 20, 'k');
    const double write = Seconds([&] {
      const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      for (std::uintmax_t left = size; left > 0;) {
        const auto n = static_cast<std::size_t>(std::min<std::uintmax_t>(left, block.size()));
        if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) break;
        left -= n;
      }
      ::fsync(fd);
      ::close(fd);
    });
    fs::remove(copy);
    Figure("floor.inflate", inflate);
    Figure("floor.write", write);
    Figure("floor", inflate + write);
  }

  // ---- opening the archives
  World world;
  Figure("phase.open", Seconds([&] { Open(world, worldFolder); }));

  // ---- what the build reads (collected on archives of their own)
  Reads reads;
  TextureNames textureNames;
  {
    World scratch;
    Open(scratch, worldFolder);
    kn::NodeMeshMemo memo;
    for (const auto& tile : project.tiles) {
      kn::SceneList scene = kn::LoadTileScene(*tile, scratch.Set(), nullptr, &memo);
      for (const kn::ScenePart& part : scene)
        if (part.nodeMesh && part.partIndex == 0)
          for (const kn::TextureGroup& g : part.nodeMesh->groups)
            textureNames.node.emplace_back(g.textureName, part.nodeMesh->textureSet);
    }
    for (const auto& placeable : project.placeables) {
      kn::SceneList scene = kn::LoadPlaceableScene(*placeable, scratch.Set());
      if (!scene.empty() && scene.front().aspectMesh)
        for (const std::string& name : scene.front().aspectMesh->textureNames) textureNames.aspect.push_back(name);
    }
    Lookups(project, world.Set(), &reads);
  }
  std::printf("reads.all\t%zu\nreads.distinct\t%zu\n", reads.all.size(), reads.distinct.size());

  // ---- lookups, cold: on archives opened afresh
  {
    World cold;
    Open(cold, worldFolder);
    Figure("phase.lookups", Seconds([&] {
             Lookups(project, cold.Set(), nullptr);
             TextureLookups(textureNames, cold.Set());
           }));
  }

  // ---- reading and inflating: every read of the build
  std::uintmax_t inflated = 0;
  Figure("phase.read_inflate", Seconds([&] {
           for (const auto& [archive, entry] : reads.all) {
             auto content = kn::ReadEntry(*archive, entry);
             if (content) inflated += content->bytes.size();
           }
         }));
  std::printf("reads.bytes\t%ju\n", inflated);

  // ---- model text, and walkmesh with AABB tree, of every cell and placeable
  double modelText = 0, walkmeshText = 0;
  std::uintmax_t textBytes = 0;
  kn::NodeMeshMemo memo;
  for (const auto& tile : project.tiles) {
    kn::SceneList scene = kn::LoadTileScene(*tile, world.Set(), nullptr, &memo);
    if (scene.empty()) continue;
    kn::Tile copy = *tile;
    kn::Box box;
    modelText += Seconds([&] { box = kn::UpdateTileExtent(copy, &scene, world.Set()); });
    const kn::SceneReach reach(scene);
    const kn::ArchiveSet archives = world.Set();
    const kn::GroupBitmap bitmapOf = [&archives](const kn::NodeMesh& mesh, const kn::TextureGroup& group) {
      const kn::ResourceEntry* e = kn::FindNodeTexture(archives, group.textureName, mesh.textureSet);
      return e ? kn::TextureResRef(e->name) : std::string();
    };
    for (const kn::TileCell& cell : kn::TileCells(copy, box)) {
      ++cells;
      const std::string name = "t_" + std::to_string(cell.number);
      modelText += Seconds([&] {
        kn::TextWriter model;
        kn::WriteModelHeader(model, "Kestrel NWN Tile Model", name, "tile");
        int n = 0;
        for (std::size_t p = 0; p < scene.size(); ++p) {
          const kn::ScenePart& part = scene[p];
          if (part.nodeMesh && part.partIndex == 0 && !reach.MissesTrimeshes(p, cell))
            n = kn::WriteNodeGroupTrimeshes(model, *part.nodeMesh, name, n, cell.centre, cell.openSides,
                                            kn::kCellScale, bitmapOf);
        }
        kn::WriteModelFooter(model, name);
        textBytes += model.Size();
      });
      walkmeshText += Seconds([&] {
        kn::Walkmesh walkmesh;
        for (std::size_t p = 0; p < scene.size(); ++p)
          if (!reach.MissesWalkmesh(p, cell)) walkmesh.AddPart(scene[p], cell.centre);
        if (walkmesh.Empty()) return;
        kn::TextWriter model, wok;
        kn::WriteWalkmeshNode(model, wok, walkmesh, name);
        textBytes += model.Size() + wok.Size();
      });
    }
  }
  for (const auto& placeable : project.placeables) {
    kn::SceneList scene = kn::LoadPlaceableScene(*placeable, world.Set());
    if (scene.empty() || !scene.front().aspectMesh) continue;
    modelText += Seconds([&] {
      kn::TextWriter model;
      kn::WriteAspectTrimeshes(model, *scene.front().aspectMesh, "p", 0);
      textBytes += model.Size();
    });
  }
  Figure("phase.model_text", modelText);
  Figure("phase.walkmesh_aabb", walkmeshText);
  std::printf("text.bytes\t%ju\ncells\t%zu\nnodes\t%zu\n", textBytes, cells, nodes);

  // ---- minimaps: every node texture prepared once, every cell drawn and encoded
  {
    double prepare = 0, draw = 0;
    const kn::ArchiveSet archives = world.Set();
    std::map<const kn::ResourceEntry*, std::optional<kn::RasterTexture>> textures;
    kn::NodeMeshMemo minimapMemo;
    for (const auto& tile : project.tiles) {
      kn::SceneList scene = kn::LoadTileScene(*tile, world.Set(), nullptr, &minimapMemo);
      if (scene.empty()) continue;
      kn::Tile copy = *tile;
      const kn::Box box = kn::UpdateTileExtent(copy, &scene, world.Set());
      for (const kn::ScenePart& part : scene) {
        if (!part.nodeMesh || part.partIndex != 0) continue;
        for (const kn::TextureGroup& g : part.nodeMesh->groups) {
          const kn::ResourceEntry* e = kn::FindNodeTexture(archives, g.textureName, part.nodeMesh->textureSet);
          if (!e || textures.contains(e)) continue;
          auto content = kn::ReadEntry(archives.terrain, e);
          if (!content) continue;
          prepare += Seconds([&] {
            auto tga = kn::TgaOfRaw(content->bytes);
            if (!tga) return;
            const int w = std::to_integer<int>(tga->header[12]) | std::to_integer<int>(tga->header[13]) << 8;
            const int h = std::to_integer<int>(tga->header[14]) | std::to_integer<int>(tga->header[15]) << 8;
            textures[e] = kn::RasterTexture::FromBgra(w, h, tga->pixels);
          });
        }
      }
      const kn::SceneReach reach(scene);
      for (const kn::TileCell& cell : kn::TileCells(copy, box)) {
        std::vector<kn::TopDownTriangle> seen;
        const kn::GroupWritten written = [&](const kn::NodeMesh& mesh, const kn::TextureGroup& group,
                                             std::span<const kn::TrimeshVertex> vertices,
                                             std::span<const kn::TrimeshFace> faces) {
          const kn::ResourceEntry* e = kn::FindNodeTexture(archives, group.textureName, mesh.textureSet);
          auto it = textures.find(e);
          const kn::RasterTexture* texture = it != textures.end() && it->second ? &*it->second : nullptr;
          for (const kn::TrimeshFace& f : faces) {
            kn::TopDownTriangle& t = seen.emplace_back();
            t.texture = texture;
            for (std::size_t k = 0; k < 3; ++k) {
              const kn::TrimeshVertex& v = vertices[static_cast<std::size_t>(f[k])];
              t.corners[k] = {v.x, v.y, v.z, v.u, v.v};
            }
          }
        };
        kn::TextWriter model;
        int n = 0;
        for (std::size_t p = 0; p < scene.size(); ++p) {
          const kn::ScenePart& part = scene[p];
          if (part.nodeMesh && part.partIndex == 0 && !reach.MissesTrimeshes(p, cell))
            n = kn::WriteNodeGroupTrimeshes(model, *part.nodeMesh, "t", n, cell.centre, cell.openSides,
                                            kn::kCellScale, [](const kn::NodeMesh&, const kn::TextureGroup&) {
                                              return std::string();
                                            }, nullptr, written);
        }
        draw += Seconds([&] {
          const std::vector<std::byte> tga = kn::EncodeMinimapTga(kn::RenderMinimap(seen));
          textBytes += tga.size();
        });
      }
    }
    Figure("phase.minimap_textures", prepare);
    Figure("phase.minimap_draw", draw);
  }

  // ---- TGA writing: every texture once, from bytes already inflated
  {
    auto folder = kn::StagedFiles::Create(kn::TempFilesFolder());
    double tga = 0;
    int written = 0;
    for (const auto& [archive, entry] : reads.all) {
      const std::string_view name = entry->name;
      if (!name.ends_with(".raw")) continue;
      auto content = kn::ReadEntry(*archive, entry);
      if (!content) continue;
      tga += Seconds([&] {
        auto image = kn::TgaOfRaw(content->bytes);
        if (!image) return;
        const std::span<const std::byte> pieces[] = {image->header, image->pixels};
        (void)folder->Write("tex" + std::to_string(written++) + ".tga", pieces);
      });
    }
    Figure("phase.tga", tga);
  }

  // ---- packing: the build's staged folder, written untimed, packed into a HAK
  {
    auto folder = kn::StagedFiles::Create(kn::TempFilesFolder());
    const kn::ArchiveSet archives = world.Set();
    kn::ShellReadLog log(world.shell);
    kn::ExportRun run{*folder, log, {}};
    const double exportSeconds = Seconds([&] {
      kn::NodeMeshMemo meshes;
      for (std::size_t i = 0; i < project.tiles.size(); ++i)
        kn::WriteTileModels(*project.tiles[i], run, "smp01_" + std::to_string(i), archives, &meshes);
      for (std::size_t i = 0; i < project.placeables.size(); ++i)
        kn::WritePlaceableModel(*project.placeables[i], run, "smp01_i" + std::to_string(i), archives);
    });
    Figure("phase.export_to_folder", exportSeconds);
    std::uintmax_t stagedBytes = 0;
    for (const auto& [name, staged] : folder->Files()) stagedBytes += staged.size;
    std::printf("folder.bytes\t%ju\n", stagedBytes);
    const fs::path packed = out / "packed.hak";
    Figure("phase.pack", Seconds([&] {
             const int fd = ::open(packed.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
             (void)kn::PackHak(*folder, fd);
             ::close(fd);
           }));
    fs::remove(packed);
  }

  return 0;
}
