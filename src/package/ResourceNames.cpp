#include "package/ResourceNames.h"

#include <string_view>

#include "export/TextWriter.h"
#include "project/Project.h"

namespace kn {

namespace {

bool IsControl(char c) {
  auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

// The value as the user should see it in a message: control characters as \xNN.
std::string Shown(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : value) {
    if (IsControl(c)) {
      auto u = static_cast<unsigned char>(c);
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

// What is wrong with a value that becomes (part of) a file name, or none.
std::optional<std::string_view> FileNameFault(std::string_view value, bool dotAllowed) {
  if (value.empty()) return "is empty";
  for (char c : value) {
    if (c == '/' || c == '\\') return "holds a path separator";
    if (IsControl(c)) return "holds a control character";
  }
  if (value.find("..") != std::string_view::npos) return "holds \"..\"";
  if (!dotAllowed && value.find('.') != std::string_view::npos) return "holds a dot";
  return std::nullopt;
}

std::string Message(std::string_view what, std::string_view value, std::string_view fault) {
  TextWriter text;
  text.Text(what).Text(" \"").Text(Shown(value)).Text("\" ").Text(fault).Char('.');
  return text.Take();
}

// What is wrong with a value written as one field of a table row or an INI
// line, or none: a quote or a space would split the field, a line end the line.
std::optional<std::string_view> TableFieldFault(std::string_view value, bool spaceAllowed) {
  for (char c : value) {
    if (c == '"') return "holds a double quote";
    if (IsControl(c)) return "holds a control character";
    if (!spaceAllowed && c == ' ') return "holds a space";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ProjectNameProblem(const Project& project) {
  // The prefix names every resource and is also the model field of the table rows.
  if (auto fault = FileNameFault(project.prefix, false)) return Message("The tileset prefix", project.prefix, *fault);
  if (auto fault = TableFieldFault(project.prefix, false)) return Message("The tileset prefix", project.prefix, *fault);
  if (auto fault = FileNameFault(project.hakName, true)) return Message("The HAK name", project.hakName, *fault);
  for (const auto& tile : project.tiles) {
    for (char c : tile->name) {
      if (IsControl(c)) return Message("The tile name", tile->name, "holds a control character");
    }
  }
  for (const auto& placeable : project.placeables) {
    if (auto fault = TableFieldFault(placeable->name, true))
      return Message("The placeable name", placeable->name, *fault);
  }
  return std::nullopt;
}

}  // namespace kn
