#pragma once
// The project's strings (names, prefix, HAK name, texture sets, resource
// names) are 8-bit: each byte is one Latin-1 character, both ways, so that a
// name read from a file comes back byte for byte. Messages are UTF-8 text:
// a project string goes into one through ProjectTextToUtf8.

#include <string>
#include <string_view>

namespace kn {

std::string ProjectTextToUtf8(std::string_view text);

}  // namespace kn
