#pragma once
// The placeables.2da of the HAK: the game's own table with one row appended
// per placeable of the project.

#include <optional>
#include <string>
#include <string_view>

namespace kn {

struct Project;

// The base table's bytes unchanged, then one row per placeable i:
//   "%i \"_%s\" **** %s_i%i **** **** **** **** 18 1 0 ****\r\n"
// from i + 201, the placeable's name, the prefix and i. A CR LF is put first
// when the base does not end with a line end, so its last row keeps its own
// line. None without a base (or with an empty one): the appended rows alone
// are no valid 2DA, and inside a HAK such a table would hide every placeable
// of the game. Names are written as they are; ProjectNameProblem refuses the
// ones that would break a row.
std::optional<std::string> PlaceablesTable(std::optional<std::string_view> base, const Project& project);

}  // namespace kn
