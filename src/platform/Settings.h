#pragma once
// The three persisted folder settings and the file that keeps them.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/Result.h"

namespace kn {

struct Settings {
  std::string dsPath;   // folder of the archives, ends with '/' once located
  std::string hakPath;  // folder the HAK is written to, ends with '/'
  std::string curPath;  // last path chosen in the project Open/Save dialogs
};

// ${XDG_CONFIG_HOME:-$HOME/.config}/kestrel-nwn/settings.ini
std::filesystem::path DefaultSettingsPath();
// $HOME as it is set; empty when unset.
std::string HomeFolder();

enum class SettingsRead { Read, Missing, Unreadable };

// Fills settings from the store at path, one "name=value" line each for
// ds_path, hak_path and cur_path; other lines are ignored. A missing file is a
// store that does not exist yet and leaves settings as they are, as does one
// that cannot be read.
SettingsRead ReadSettings(const std::filesystem::path& path, Settings& settings);

// The text of the store.
std::string EncodeSettings(const Settings& settings);

// Creates the store's folder when needed and writes the file atomically. On
// failure the reason (as strerror words it, "Permission denied") and the file.
Status WriteSettings(const std::filesystem::path& path, const Settings& settings);

}  // namespace kn
