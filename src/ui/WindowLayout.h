#pragma once
// The main window's fixed tables: its children's ids, which foot controls
// each view mode shows and the walkmesh materials. Plain data, so the tests check the same tables
// the window uses.

#include <array>
#include <optional>
#include <string_view>

#include "preview/ViewMode.h"

namespace kn {

namespace ControlId {
inline constexpr int kPreview = 106;
inline constexpr int kProjectTree = 107;
inline constexpr int kResourceTree = 108;
inline constexpr int kPickedDoors = 109;
inline constexpr int kSecondList = 110;
inline constexpr int kAttach = 111;
inline constexpr int kCancel = 112;
inline constexpr int kAdd = 113;
inline constexpr int kScale = 1010;
inline constexpr int kAutoCenter = 1011;
inline constexpr int kMaterials = 1012;
inline constexpr int kPaintGroup = 1013;
inline constexpr int kFace = 1014;
inline constexpr int kSurface = 1015;
// What the two lists of the tile view choose, above each.
inline constexpr int kPickedDoorsCaption = 1016;
inline constexpr int kSecondListCaption = 1017;
}  // namespace ControlId

// The four foot controls of each view mode (0 for an empty slot), by mode number.
inline constexpr std::array<std::array<int, 4>, 3> kModeControls{{
    {ControlId::kMaterials, ControlId::kPaintGroup, ControlId::kFace, ControlId::kSurface},
    {ControlId::kPickedDoors, ControlId::kSecondList, ControlId::kAttach, ControlId::kCancel},
    {ControlId::kAdd, ControlId::kScale, ControlId::kAutoCenter, 0},
}};

// Whether the foot control id is shown in mode.
bool ShownInMode(int id, ViewMode mode);

// Entry index = walkmesh material number.
inline constexpr std::array<std::string_view, 18> kMaterialNames{
    "0- None",  "1- Dirt",   "2- Obscuring", "3- Grass",       "4- Stone",  "5- Wood",
    "6- Water", "7- No Walk", "8- Transparent", "9- Carpet",    "10- Metal", "11- Puddles",
    "12- Swamp", "13- Mud",   "14- Leaves",  "15- Lava",        "16- Bottomless Pit", "17- Deep Water"};


}  // namespace kn
