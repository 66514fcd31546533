#pragma once
// A 2DA V2.0 table read as the game reads it: the version line, an optional
// DEFAULT: line, the column names, then one row per line that holds anything
// (the first word of a row is its label, which the game does not use: rows
// are numbered by their order from 0). "****" is an empty value; a value may
// be quoted to hold blanks.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace kn {

struct TwoDaRow {
  std::string label;                // the row's first word
  std::vector<std::string> values;  // one per column that the row reaches
  int line = 0;
};

struct TwoDa {
  std::optional<std::string> defaultValue;
  std::vector<std::string> columns;
  int columnsLine = 0;
  std::vector<TwoDaRow> rows;
  // The index of the column of that name (case ignored), or -1.
  int Column(std::string_view name) const;
};

// True for "****" (and an empty quoted value).
bool IsEmptyTwoDaValue(std::string_view value);

Result<TwoDa> ParseTwoDa(std::string_view text);

}  // namespace kn
