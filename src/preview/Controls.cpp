#include "preview/Controls.h"

#include <array>

namespace kn {

namespace {

constexpr std::array<ControlHelp, 15> kControls{{
    {"Left click (tile view)", "Pick the node under the mouse: its doors are numbered as in the lists"},
    {"Left click (walkmesh view)", "Paint the face under the mouse with the chosen material (Surface: its whole texture group)"},
    {"Middle drag", "Orbit around the centre of the view"},
    {"Right drag, mouse wheel", "Zoom in and out"},
    {"Ctrl + left drag", "Pan (in the placeable view also without Ctrl)"},
    {"Home", "Frame all: the whole tile or the shown placeable"},
    {"F", "Frame selected: the picked node, else the new node, else all"},
    {"View > Reset Camera", "The straight-down view from above the tile's origin"},
    {"Delete", "Remove the picked node (not while a new node waits to be attached)"},
    {"Node file in the resources", "Place it as the new node at a door of the picked node"},
    {"Door of picked node / Door of new node", "Choose the two doors that meet"},
    {"Attach / Cancel", "Keep the new node where it is, or drop it"},
    {"Texture set", "With no new node: the picked node's texture variant"},
    {"Scale, then left drag", "Move the shown placeable (Done ends)"},
    {"Scale, then right drag", "Scale the shown placeable"},
}};

constexpr std::string_view kCamera = "Middle drag: orbit · Right drag or wheel: zoom · Ctrl+drag: pan · Home: frame all";

}  // namespace

std::span<const ControlHelp> PreviewControls() { return kControls; }

std::string PreviewHint(ViewMode mode, bool transformMode, bool nodePicked, bool nodePending) {
  std::string hint;
  switch (mode) {
    case ViewMode::TileView:
      if (nodePending)
        hint = "Choose the doors that meet in the two lists, then Attach or Cancel";
      else if (nodePicked)
        hint = "Choose a node file in the resources to join it at a door · Delete: remove the picked node · F: frame it";
      else
        hint = "Click a node to pick it";
      break;
    case ViewMode::WalkmeshView:
      hint = "Click a face to paint it with the chosen material";
      break;
    case ViewMode::PlaceableView:
      if (transformMode) return "Left drag: move the placeable · Right drag: scale it · Done: end";
      return "Left drag: pan · Right drag or wheel: zoom · Middle drag: orbit · Home: frame all";
  }
  return hint + " · " + std::string(kCamera);
}

}  // namespace kn
