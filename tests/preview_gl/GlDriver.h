#pragma once
// Mesa unloads its driver when the display closes, before the leak check at
// exit; the driver's own leaks would then come from an unknown module that
// the suppression file cannot name. Keeping the loaded driver mapped lets it.
// Call it once a GL context has been made.

#include <dlfcn.h>

#include <fstream>
#include <set>
#include <string>

namespace kn::test {

inline void KeepGlDriverLoaded() {
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> seen;
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    if (path.find("/dri/") == std::string::npos || !seen.insert(path).second) continue;
    dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

}  // namespace kn::test
