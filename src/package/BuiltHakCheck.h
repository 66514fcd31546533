#pragma once
// The checks of kn-hak-check, run by the build on the HAK it has written.

#include <filesystem>
#include <string_view>

namespace kn {

struct BuildOutcome;

// Rules whose errors the build counts as warnings (kn-hak-check reports them
// as errors): a cell the user left without any painted face has no walkmesh,
// which the build's own summary already tells as ground without walkmesh; and
// names with characters outside a-z, 0-9 and _, which the texture names of
// the archives may have.
inline constexpr std::string_view kRulesTheBuildDoesNotCount[] = {"walkmesh-missing", "set-walkmesh", "resref-chars"};
// Rules whose errors the build has counted before packing (a model or a
// bitmap missing): they are counted, but not named again as problems.
inline constexpr std::string_view kRulesTheBuildCountsItself[] = {"set-model", "model-bitmap"};

// Checks the written HAK to be at hakPath, read through the open file fd,
// which it takes over (-1: one that cannot be read back): outcome.checked
// becomes "Checked: 0 errors, 3 warnings — run kn-hak-check for details", and
// every error counts as a problem of the build (named "rule resource"). A HAK
// that cannot be read back is itself a problem. The models are read and
// parsed on `threads` threads.
void CheckBuiltHak(BuildOutcome& outcome, int fd, const std::filesystem::path& hakPath, unsigned threads);

}  // namespace kn
