#pragma once
// The preview's mouse rules: the pressed-button count and the last position.

#include <cstdint>

#include "preview/ViewMode.h"

namespace kn {

enum class MouseButton { Left, Right, Middle };

struct PreviewDrag {
  int count = 0;  // the pressed-button count during the move
  int dx = 0;     // signed 16-bit differences from the last position
  int dy = 0;
};

// A move with transformMode on and count 1 (move) or 2 (scale) drags the
// shown aspect; every other move drags the camera.
inline bool IsTransformDrag(const PreviewDrag& drag, bool transformMode) {
  return transformMode && (drag.count == 1 || drag.count == 2);
}

class InputMachine {
public:
  // A press (not a double click's second press: the widget drops those).
  // True when it is a plain left click, which picks (TileView) or paints
  // (WalkmeshView) at (x, y); then the count stays 0.
  bool Press(MouseButton button, int x, int y, bool ctrl, ViewMode mode);
  // Any release ends every drag.
  void Release() { count_ = 0; }
  // Every move, with or without a button held; the caller then runs the
  // transform drag (transformMode on and count 1 or 2) or the camera drag,
  // and redraws.
  PreviewDrag Move(int x, int y);
  int Count() const { return count_; }

private:
  int count_ = 0;
  std::int16_t lastX_ = 0, lastY_ = 0;
};

}  // namespace kn
