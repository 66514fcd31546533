#include "ui/WindowLayout.h"

#include <algorithm>

namespace kn {

std::array<ControlRect, 16> LayoutControls(int width, int height, int comboHeight) {
  const int left = width >= 200 ? 200 : width;
  const int preview = width >= 200 ? width - 200 : 0;
  const int half = left / 2;
  const int footTop = height - 50;
  const int footBottom = height - 25;
  using namespace ControlId;
  return {{
      {kPreview, left, 0, preview, height},
      // Lower than 200 pixels and the captions' row leaves no room for the
      // resource tree: its height is then zero, not negative.
      {kResourceTree, 0, 150, left, std::max(0, height - 200 - kCaptionHeight)},
      {kProjectTree, 0, 0, left, 150},
      {kMaterials, 0, footTop, left, comboHeight},
      {kPaintGroup, 0, footBottom, left, 25},
      {kFace, 0, footBottom, half, 25},
      {kSurface, half, footBottom, half, 25},
      {kPickedDoorsCaption, 0, footTop - kCaptionHeight, half, kCaptionHeight},
      {kSecondListCaption, half, footTop - kCaptionHeight, half, kCaptionHeight},
      {kPickedDoors, 0, footTop, half, comboHeight},
      {kSecondList, half, footTop, half, comboHeight},
      {kAttach, 0, footBottom, half, 25},
      {kCancel, half, footBottom, half, 25},
      {kAdd, 0, footTop, half, 25},
      {kScale, half, footTop, half, 25},
      {kAutoCenter, half, footBottom, half, 25},
  }};
}

bool ShownInMode(int id, ViewMode mode) {
  const auto& row = kModeControls[static_cast<std::size_t>(mode)];
  return id != 0 && std::find(row.begin(), row.end(), id) != row.end();
}

}  // namespace kn
