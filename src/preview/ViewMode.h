#pragma once
// What the preview shows and which mode controls the window shows.

namespace kn {

enum class ViewMode { WalkmeshView = 0, TileView = 1, PlaceableView = 2 };

}  // namespace kn
