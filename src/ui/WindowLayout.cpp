#include "ui/WindowLayout.h"

#include <algorithm>

namespace kn {

bool ShownInMode(int id, ViewMode mode) {
  const auto& row = kModeControls[static_cast<std::size_t>(mode)];
  return id != 0 && std::find(row.begin(), row.end(), id) != row.end();
}

}  // namespace kn
