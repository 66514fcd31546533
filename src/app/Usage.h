#pragma once
// The texts of --help and --version.

#include <string>

namespace kn {

std::string UsageText();
std::string VersionText();

}  // namespace kn
