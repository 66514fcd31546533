#include "platform/Settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

#include "platform/Files.h"

namespace kn {

namespace fs = std::filesystem;

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

fs::path DefaultSettingsPath() {
  fs::path base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const std::string home = HomeFolder(); !home.empty()) {
    base = fs::path(home) / ".config";
  } else {
    base = ".config";
  }
  return base / "kestrel-nwn" / "settings.ini";
}

SettingsRead ReadSettings(const fs::path& path, Settings& settings) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) return SettingsRead::Missing;
  if (ec || fs::is_directory(status)) return SettingsRead::Unreadable;
  auto bytes = ReadWholeFile(path);
  if (!bytes) return SettingsRead::Unreadable;

  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  Settings read = settings;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = line.substr(0, eq);
    std::string value(line.substr(eq + 1));
    if (name == "ds_path") {
      read.dsPath = std::move(value);
    } else if (name == "hak_path") {
      read.hakPath = std::move(value);
    } else if (name == "cur_path") {
      read.curPath = std::move(value);
    }
  }
  settings = std::move(read);
  return SettingsRead::Read;
}

std::string EncodeSettings(const Settings& settings) {
  return "ds_path=" + settings.dsPath + "\nhak_path=" + settings.hakPath + "\ncur_path=" + settings.curPath + "\n";
}

Status WriteSettings(const fs::path& path, const Settings& settings) {
  if (path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return Error{ec.message(), path.string(), {}};
  }
  Status written = WriteFileAtomically(path, EncodeSettings(settings));
  if (written) return {};
  // The writer names the file before its reason; the reason alone is kept.
  std::string error = written.error().Text();
  const std::string named = "cannot write " + path.string() + ": ";
  if (error.rfind(named, 0) == 0) error.erase(0, named.size());
  return Error{error, path.string(), {}};
}

}  // namespace kn
