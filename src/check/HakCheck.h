#pragma once
// The checks of a finished tileset HAK (ours or anyone's), made the way the
// game and its toolset will read it: the archive, the .set, the palettes,
// every model and walkmesh, the seams of the groups, the textures and
// placeables.2da. Each finding has a rule name, a severity and the resource
// it is about. The archives are read index first, then one resource at a
// time, so memory stays bounded by the largest resource.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace kn {

enum class Severity {
  Error,    // the toolset or the game will fail
  Warning,  // likely wrong
  Note,
};

std::string_view SeverityName(Severity severity);  // "error", "warning", "note"

struct Finding {
  Severity severity = Severity::Error;
  std::string rule;      // "set-count"
  std::string resource;  // "smp01.set"
  std::string message;
  friend bool operator==(const Finding&, const Finding&) = default;
};

struct CheckOptions {
  // Resources of the base game that the HAK may name without holding them:
  // "name.ext", or a bare name standing for every type. Case is ignored.
  std::vector<std::string> baseResources;
  // The threads the models are read and parsed on (the findings are the
  // same for every count).
  unsigned threads = 1;
};

struct CheckReport {
  std::vector<Finding> findings;  // sorted: severity, rule, resource, message
  std::vector<std::filesystem::path> files;
  std::size_t resources = 0;      // entries of all archives
  std::uint64_t bytes = 0;        // of all archives

  std::size_t Count(Severity severity) const;
};

// Checks the archives together: a resource of any of them meets a reference
// of any other (the first archive named wins where two hold the same name,
// as the game's HAK list does). Fails (the reason naming the file) only when
// an archive cannot be opened or its header and index cannot be read.
Result<CheckReport> CheckHaks(std::span<const std::filesystem::path> haks, const CheckOptions& options = {});
// The same for one HAK read through the open file fd, which it takes over,
// named path in the report (a HAK not yet in its place can be checked so).
Result<CheckReport> CheckHakAt(int fd, const std::filesystem::path& path, const CheckOptions& options = {});

// "error set-count smp01.set: Count=10 but …"
std::string FindingLine(const Finding& finding);
// "3 errors, 1 warning, 0 notes in 41 resources"
std::string CountsText(const CheckReport& report);
// The report as one JSON object: files, resources, bytes, errors, warnings,
// notes and the findings (severity, rule, resource, message), ending in a line feed.
std::string ReportJson(const CheckReport& report);

// The names of a --base list: one resource per line ("tin01_a01_01.mdl" or
// a bare name); blank lines and lines starting with '#' are passed over.
std::vector<std::string> ParseBaseList(std::string_view text);

}  // namespace kn
