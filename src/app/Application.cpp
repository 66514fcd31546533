#include "app/Application.h"

#include "app/ArchiveLocation.h"
#include "dsres/ResourceArchive.h"
#include "platform/Shell.h"

namespace kn {

std::unique_ptr<Application> StartApplication(const std::filesystem::path& settingsFile, Shell& shell) {
  auto app = std::make_unique<Application>();
  app->settingsFile = settingsFile;
  if (ReadSettings(settingsFile, app->settings) == SettingsRead::Unreadable) {
    shell.Message("Couldn't Access Registry", "Error!", MessageIcon::Warning);
  }
  auto location = LocateArchives(app->settings, shell);
  if (!location) return nullptr;
  app->archives = std::make_unique<OpenedArchives>(*location);
  // The program goes on with what could be read, but says once what could not.
  for (const ResourceArchive* archive : app->archives->Each()) {
    if (const Status& health = archive->Health(); !health) {
      shell.Message("cannot read " + archive->Path().filename().string() + ": " + health.error().reason, "Warning",
                    MessageIcon::Warning);
    }
  }
  return app;
}

int ShutdownApplication(Application& app, Shell& shell) {
  if (Status saved = WriteSettings(app.settingsFile, app.settings); !saved) {
    shell.Message("cannot save settings to " + app.settingsFile.string() + ": " + saved.error().reason, "Warning",
                  MessageIcon::Warning);
  }
  ReleaseProject(app.project);
  app.scene.clear();
  if (app.archives) app.archives->Close();
  return 0;
}

}  // namespace kn
