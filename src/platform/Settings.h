#pragma once
// The three persisted folder settings and the file that keeps them.

#include <filesystem>
#include <optional>
#include <string>

namespace kn {

struct Settings {
  std::string dsPath;   // folder of the archives, ends with '/' once located
  std::string hakPath;  // folder the HAK is written to, ends with '/'
  std::string curPath;  // last path chosen in the project Open/Save dialogs
};

// ${XDG_CONFIG_HOME:-$HOME/.config}/kestrel-nwn/settings.ini
std::filesystem::path DefaultSettingsPath();

}  // namespace kn
