// The large sample world (kn-make-sample --large) for the benches that work
// on its tiles: written once into a private temporary folder, its two archives
// opened and its project loaded; the folder goes when the world does. A bench
// that cannot make it stops with the reason.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "dsres/ResourceArchive.h"
#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/Scene.h"
#include "tools/sample/SampleWorld.h"

namespace kn {

struct LargeSample {
  explicit LargeSample(std::string_view prefix) {
    if (Result<std::filesystem::path> made = MakePrivateTempFolder(prefix)) folder = *made;
    std::string error;
    if (folder.empty() || !WriteSampleWorld(folder, LargeSampleOptions(), nullptr, &error)) {
      std::fprintf(stderr, "cannot write the sample world: %s\n", error.c_str());
      std::exit(1);
    }
    terrain = OpenArchive(folder / "Terrain.dsres");
    objects = OpenArchive(folder / "Objects.dsres");
    SceneList none;
    if (LoadProject(folder / "sample.knw", project, none, shell) != LoadResult::Loaded) {
      std::fprintf(stderr, "cannot load the sample project\n");
      std::exit(1);
    }
  }
  ~LargeSample() {
    terrain.reset();
    objects.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  LargeSample(const LargeSample&) = delete;
  LargeSample& operator=(const LargeSample&) = delete;

  std::filesystem::path folder;
  std::unique_ptr<ResourceArchive> terrain, objects;
  ScriptedShell shell;
  Project project;
};

}  // namespace kn
