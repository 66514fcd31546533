#include "app/Application.h"

#include "app/ArchiveLocation.h"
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
  return app;
}

int ShutdownApplication(Application& app) {
  WriteSettings(app.settingsFile, app.settings);
  ReleaseProject(app.project);
  app.scene.clear();
  if (app.archives) app.archives->Close();
  return 0;
}

}  // namespace kn
