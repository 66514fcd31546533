#include "preview/Input.h"

namespace kn {

bool InputMachine::Press(MouseButton button, int x, int y, bool ctrl, ViewMode mode) {
  // The right and middle buttons are counted before the press is.
  if (button == MouseButton::Right)
    count_ += 1;
  else if (button == MouseButton::Middle)
    count_ += 2;
  lastX_ = static_cast<std::int16_t>(x);
  lastY_ = static_cast<std::int16_t>(y);
  if (count_ != 0 || mode == ViewMode::PlaceableView || ctrl) {
    count_ += 1;
    return false;
  }
  return true;
}

PreviewDrag InputMachine::Move(int x, int y) {
  const auto newX = static_cast<std::int16_t>(x);
  const auto newY = static_cast<std::int16_t>(y);
  PreviewDrag drag;
  drag.count = count_;
  drag.dx = static_cast<std::int16_t>(static_cast<std::uint16_t>(newX) - static_cast<std::uint16_t>(lastX_));
  drag.dy = static_cast<std::int16_t>(static_cast<std::uint16_t>(newY) - static_cast<std::uint16_t>(lastY_));
  lastX_ = newX;
  lastY_ = newY;
  return drag;
}

}  // namespace kn
