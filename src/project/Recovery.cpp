#include "project/Recovery.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "platform/Files.h"
#include "platform/Settings.h"
#include "project/ProjectFile.h"

namespace kn {

namespace fs = std::filesystem;

namespace {

fs::path ProjectPath(const fs::path& folder, int pid) { return folder / (std::to_string(pid) + ".knw"); }
fs::path OriginalPath(const fs::path& folder, int pid) { return folder / (std::to_string(pid) + ".path"); }

// kill(pid, 0) finds a process that exists, also one of another user.
bool Running(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

fs::path DefaultAutosaveFolder() {
  fs::path state;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg)
    state = xdg;
  else
    state = fs::path(HomeFolder()) / ".local/state";
  return state / "kestrel-nwn/autosave";
}

Status WriteRecoveryCopy(const fs::path& folder, int pid, const Project& project, const fs::path& originalFile) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Error{ec.message(), folder.string(), {}};
  if (Status written = WriteFileAtomically(OriginalPath(folder, pid), originalFile.string() + "\n"); !written)
    return written;
  return WriteFileAtomically(ProjectPath(folder, pid), EncodeProject(project));
}

void RemoveRecoveryCopy(const fs::path& folder, int pid) {
  std::error_code ec;
  fs::remove(ProjectPath(folder, pid), ec);
  fs::remove(OriginalPath(folder, pid), ec);
}

std::vector<RecoveryCopy> LeftRecoveryCopies(const fs::path& folder, int ownPid) {
  std::vector<RecoveryCopy> copies;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (path.extension() != ".knw") continue;
    const std::string stem = path.stem().string();
    int pid = 0;
    const auto [rest, fault] = std::from_chars(stem.data(), stem.data() + stem.size(), pid);
    if (fault != std::errc() || rest != stem.data() + stem.size() || pid == ownPid || Running(pid)) continue;
    RecoveryCopy copy;
    copy.pid = pid;
    copy.project = path;
    std::error_code timeError;
    copy.written = fs::last_write_time(path, timeError);
    if (auto text = ReadWholeFile(OriginalPath(folder, pid))) {
      std::string line(reinterpret_cast<const char*>(text->data()), text->size());
      if (const auto cut = line.find('\n'); cut != std::string::npos) line.resize(cut);
      copy.originalFile = line;
    }
    copies.push_back(std::move(copy));
  }
  std::sort(copies.begin(), copies.end(), [](const RecoveryCopy& a, const RecoveryCopy& b) { return a.written > b.written; });
  return copies;
}

std::string RecoveryTimeText(fs::file_time_type written) {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
  std::tm local{};
  localtime_r(&t, &local);
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
  return text;
}

}  // namespace kn
