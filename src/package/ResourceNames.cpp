#include "package/ResourceNames.h"

#include <cstdint>
#include <string_view>

#include "export/TextWriter.h"
#include "project/Project.h"
#include "project/ProjectText.h"

namespace kn {

namespace {

bool IsControl(char c) {
  auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

// The value as the user should see it in a message (UTF-8): control
// characters as \xNN, every other byte the Latin-1 character it stands for.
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
      out += ProjectTextToUtf8(std::string_view(&c, 1));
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
  // "." and ".hidden" would name the files "..hak" and ".hidden.hak", which a folder listing hides.
  if (value.front() == '.') return "starts with a dot, which would make a hidden file";
  return std::nullopt;
}

std::size_t Digits(std::uint64_t n) {
  std::size_t digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

std::uint64_t PowerOfTen(std::size_t exponent) {
  std::uint64_t value = 1;
  for (std::size_t i = 0; i < exponent && value < (std::uint64_t{1} << 60); ++i) value *= 10;
  return value;
}

// The cell models are named <prefix>_<tile>_<cell>: a name longer than a
// resource name would be cut to one that another cell already has. Each
// tile's cells are counted by its grid as it stands, which the build brings
// up to date from its nodes (the check before packing sees any change).
std::optional<std::string> CellNamesTooLong(const Project& project) {
  const std::size_t kResRef = 16;
  const std::size_t fixed = project.prefix.size() + 2;  // the prefix and two underscores
  if (fixed + 2 > kResRef) return "The tileset prefix \"" + project.prefix + "\" leaves no room for the tile and cell numbers.";
  for (std::size_t t = 0; t < project.tiles.size(); ++t) {
    const Tile& tile = *project.tiles[t];
    const std::uint64_t cells = tile.columns > 0 && tile.rows > 0
                                    ? std::uint64_t(tile.columns) * std::uint64_t(tile.rows)
                                    : 1;  // at least cell 0 when the build gives it a grid
    const std::size_t length = fixed + Digits(t) + Digits(cells - 1);
    if (length <= kResRef) continue;
    TextWriter text;
    text.Text("The cell models of tile ").Int(static_cast<std::int64_t>(t)).Text(" would have names longer than ")
        .Int(static_cast<std::int64_t>(kResRef)).Text(" characters (")
        .Text(project.prefix).Char('_').Int(static_cast<std::int64_t>(t)).Char('_')
        .Int(static_cast<std::int64_t>(cells - 1)).Text("), which would be cut to names of other cells. ");
    const std::size_t tileDigits = Digits(project.tiles.size() - 1);
    if (fixed + tileDigits + 1 > kResRef) {
      text.Text("With the prefix \"").Text(project.prefix).Text("\" at most ")
          .Int(static_cast<std::int64_t>(PowerOfTen(kResRef - fixed - 1))).Text(" tiles fit, of 10 cells each.");
    } else {
      text.Text("With the prefix \"").Text(project.prefix).Text("\" and ")
          .Int(static_cast<std::int64_t>(project.tiles.size())).Text(" tiles, a tile may have at most ")
          .Int(static_cast<std::int64_t>(PowerOfTen(kResRef - fixed - tileDigits))).Text(" cells; tile ")
          .Int(static_cast<std::int64_t>(t)).Text(" has ").Int(static_cast<std::int64_t>(cells)).Text(".");
    }
    return text.Take();
  }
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
  return CellNamesTooLong(project);
}

}  // namespace kn
