#include "check/TwoDa.h"

#include "check/SetFile.h"

namespace kn {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The words of a line; a word in double quotes keeps its blanks (without the quotes).
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    if (line[i] == '"') {
      const std::size_t close = line.find('"', i + 1);
      const std::size_t end = close == std::string_view::npos ? line.size() : close;
      words.emplace_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

}  // namespace

int TwoDa::Column(std::string_view name) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (SameName(columns[i], name)) return static_cast<int>(i);
  return -1;
}

bool IsEmptyTwoDaValue(std::string_view value) { return value == "****" || value.empty(); }

Result<TwoDa> ParseTwoDa(std::string_view text) {
  TwoDa table;
  std::size_t at = 0;
  int line = 0;
  bool versionSeen = false;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(at, end - at);
    at = end + 1;
    ++line;
    std::vector<std::string> words = Words(raw);
    if (!versionSeen) {
      if (words.size() < 2 || words[0] != "2DA" || words[1] != "V2.0")
        return Error{"line 1 is not \"2DA V2.0\"", {}, {}};
      versionSeen = true;
      continue;
    }
    if (words.empty()) continue;
    if (table.columns.empty()) {
      if (table.rows.empty() && !table.defaultValue && words[0].starts_with("DEFAULT:")) {
        table.defaultValue = words[0].size() > 8 ? words[0].substr(8) : (words.size() > 1 ? words[1] : std::string());
        continue;
      }
      table.columns = std::move(words);
      table.columnsLine = line;
      continue;
    }
    TwoDaRow row;
    row.line = line;
    row.label = words[0];
    row.values.assign(words.begin() + 1, words.end());
    table.rows.push_back(std::move(row));
  }
  if (!versionSeen) return Error{"empty: no \"2DA V2.0\" line", {}, {}};
  if (table.columns.empty()) return Error{"no line of column names", {}, {}};
  return table;
}

}  // namespace kn
