#include "app/Batch.h"

#include <ostream>

#include "app/Application.h"
#include "package/BuildHak.h"
#include "platform/Shell.h"
#include "project/ProjectFile.h"

namespace kn {

int RunBatch(const BatchOptions& options, Shell& shell, std::ostream& /*out*/) {
  auto app = StartApplication(options.settingsFile, shell);
  if (!app) return 1;  // the archives' chooser was cancelled

  ArchiveSet archives = app->archives->Set(shell);
  if (LoadProject(options.projectPath, app->project, app->scene, shell) == LoadResult::Loaded) {
    BuildContext context{app->project, app->settings, archives, shell, &app->scene, options.progress,
                         options.baseTableFolder};
    BuildHak(context, true);
  }
  return ShutdownApplication(*app);
}

}  // namespace kn
