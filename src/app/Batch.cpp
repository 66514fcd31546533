#include "app/Batch.h"

#include <memory>
#include <ostream>

#include "app/Application.h"
#include "app/TerminalProgress.h"
#include "package/BuildHak.h"
#include "platform/Shell.h"
#include "project/ProjectFile.h"

namespace kn {

namespace {

// A command that does nothing says why (the window's Open only offers existing files).
void CannotOpen(Shell& shell, const std::string& path, const std::string& reason) {
  shell.Message("cannot open " + path + ": " + reason, "Error", MessageIcon::Error);
}

}  // namespace

int RunBatch(const BatchOptions& options, Shell& shell, std::ostream& out, std::ostream& err) {
  // Nothing is asked (not even for the archives' folder) for a project that cannot be opened.
  if (Status project = CheckProjectFile(options.projectPath); !project) {
    CannotOpen(shell, options.projectPath, project.error().reason);
    return kExitProjectRefused;
  }
  auto app = StartApplication(options.settingsFile, shell);
  if (!app) return kExitCancelled;

  ArchiveSet archives = app->archives->Set(shell);
  std::string reason;
  LoadResult loaded = LoadProject(options.projectPath, app->project, app->scene, shell, nullptr, &reason);
  if (loaded == LoadResult::CannotOpen) CannotOpen(shell, options.projectPath, reason);
  if (loaded != LoadResult::Loaded) {
    ShutdownApplication(*app, shell);
    return kExitProjectRefused;
  }

  BuildOutcome outcome;
  {
    std::unique_ptr<ProgressLine> line;
    std::unique_ptr<ProgressAwareShell> buildShell;
    if (options.showProgress) {
      line = std::make_unique<ProgressLine>(err, app->project.hakName);
      buildShell = std::make_unique<ProgressAwareShell>(shell, *line);
    }
    Shell& useShell = buildShell ? static_cast<Shell&>(*buildShell) : shell;
    ArchiveSet buildArchives{archives.terrain, archives.objects, useShell};
    BuildContext context{app->project, app->settings, buildArchives, useShell, &app->scene, line.get(),
                         options.baseTableFolder};
    outcome = BuildHak(context, true);
  }  // the progress line is cleared here
  ShutdownApplication(*app, shell);

  if (!outcome.written) {
    err << "kestrel-nwn: no HAK was written" << std::endl;
    return kExitNotWritten;
  }
  // The HAK is in place: a termination signal that came since it took its
  // place, or comes until the run ends, ends nothing; the run says what it did.
  struct SwallowAtEnd {
    std::shared_ptr<SignalsHeld> held;
    ~SwallowAtEnd() {
      if (held) held->Swallow();
    }
  } swallow{outcome.signalsHeld};
  out << "Wrote " << outcome.hakPath.string() << " (" << outcome.hakSize << " bytes)" << std::endl;
  if (!out) {
    // The HAK is in place; what called the program cannot learn where from us.
    err << "kestrel-nwn: the HAK was written, but its line cannot be written to standard output" << std::endl;
    return kExitNotWritten;
  }
  for (const std::string& warning : outcome.warnings) err << warning << std::endl;
  if (!outcome.checked.empty()) err << outcome.checked << std::endl;
  if (!outcome.problems.Empty()) {
    err << outcome.problems.Summary() << std::endl;
    return kExitIncomplete;
  }
  return kExitBuilt;
}

}  // namespace kn
