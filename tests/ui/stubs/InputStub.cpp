// Stands in for the preview's mouse rules while their code is not in
// src/preview: the pressed-button count as the preview keeps it.
#include <cstdint>

#include "preview/Input.h"

namespace kn {

[[gnu::weak]] bool InputMachine::Press(MouseButton button, int x, int y, bool ctrl, ViewMode mode) {
  if (button == MouseButton::Right) count_ += 1;
  if (button == MouseButton::Middle) count_ += 2;
  lastX_ = static_cast<std::int16_t>(x);
  lastY_ = static_cast<std::int16_t>(y);
  if (count_ != 0 || mode == ViewMode::PlaceableView || ctrl) {
    count_ += 1;
    return false;
  }
  return true;
}

[[gnu::weak]] PreviewDrag InputMachine::Move(int x, int y) {
  PreviewDrag drag;
  drag.count = count_;
  drag.dx = static_cast<std::int16_t>(static_cast<std::int16_t>(x) - lastX_);
  drag.dy = static_cast<std::int16_t>(static_cast<std::int16_t>(y) - lastY_);
  lastX_ = static_cast<std::int16_t>(x);
  lastY_ = static_cast<std::int16_t>(y);
  return drag;
}

}  // namespace kn
