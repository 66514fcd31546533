#include "export/PlaceableModel.h"

#include "dsres/AspectMesh.h"
#include "dsres/ExportRun.h"
#include "dsres/TextureExport.h"
#include "dsres/TextureResRef.h"
#include "export/TextWriter.h"
#include "export/TrimeshBlock.h"
#include "platform/StagedFiles.h"
#include "project/Project.h"
#include "project/Scene.h"

namespace kn {

int WriteAspectTrimeshes(TextWriter& out, const AspectMesh& mesh, std::string_view parent, int firstNode) {
  // The bitmap is the name the texture's .tga is written under, whether or
  // not the texture itself can be exported.
  return WriteAspectMaterialTrimeshes(out, mesh, parent, firstNode,
                                      [](std::string_view name) { return TextureResRef(name); });
}

void WritePlaceableModel(const Placeable& placeable, ExportRun& run, std::string_view modelName,
                         const ArchiveSet& archives) {
  SceneList scene = LoadPlaceableScene(placeable, archives, nullptr, &run.log);
  if (scene.empty() || !scene.front().aspectMesh) {
    ReleaseScene(scene);
    return;
  }
  const AspectMesh& mesh = *scene.front().aspectMesh;
  const std::string name = LowerResRef(modelName);

  TextWriter out;
  WriteModelHeader(out, "Kestrel NWN Placeable Model", name, "character");
  WriteAspectTrimeshes(out, mesh, name, 0);
  WriteModelFooter(out, name);

  // A model that cannot be written takes its textures with it; the store
  // keeps the failure for the build.
  if (run.files.Write(name + ".mdl", out.Str())) ExportAspectTextures(mesh, run, archives);
  ReleaseScene(scene);
}

}  // namespace kn
