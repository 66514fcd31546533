#pragma once
// Project values that become file names or table fields. The prefix names
// every file of the build folder and every resource of the HAK, hakName names
// the HAK itself, and a placeable's name is written into a quoted 2DA label.

#include <optional>
#include <string>

namespace kn {

struct Project;

// None when the project's names are safe to build with; otherwise a message
// naming the first offending value, to be shown to the user. Refused:
//   - a prefix or hakName that is empty, holds '/', '\\', a NUL or another
//     control character, or "..";
//   - a prefix holding '.', because a resource is named up to the first dot
//     of its file name and typed by the characters after it;
//   - a hakName starting with a dot (a hidden file; also one of only dots);
//   - a placeable name holding '"' or a control character, which would end
//     the quoted label or the row of placeables.2da early;
//   - a tile whose cell models, <prefix>_<tile>_<cell>, would have names
//     longer than the 16 characters of a resource name (its cells counted by
//     its grid as it stands); the message states how many tiles and cells fit.
std::optional<std::string> ProjectNameProblem(const Project& project);

}  // namespace kn
