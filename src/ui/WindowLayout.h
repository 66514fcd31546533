#pragma once
// The main window's fixed tables: its children's ids, which foot controls
// each view mode shows, the walkmesh materials and the menu. Plain data, so the tests check the same tables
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

namespace CommandId {
inline constexpr int kNew = 40001;
inline constexpr int kOpen = 40002;
inline constexpr int kSave = 40003;
inline constexpr int kExit = 40004;
inline constexpr int kCreateHak = 40005;
inline constexpr int kExportModel = 40006;
inline constexpr int kViewTile = 40007;
inline constexpr int kViewWalkmesh = 40008;
inline constexpr int kResetCamera = 40009;
inline constexpr int kTilesetProperties = 40010;
// The project tree's popup.
inline constexpr int kNewTile = 40011;
inline constexpr int kDeleteRecord = 40012;  // "Delete Tile" / "Delete Item"
inline constexpr int kCopyTile = 40013;
inline constexpr int kProperties = 40014;
inline constexpr int kOtherGroup = 40015;  // "To Features" / "To Terrain"
inline constexpr int kSaveAs = 40016;
inline constexpr int kUndo = 40017;
inline constexpr int kRedo = 40018;
// The preview's framing and the controls' help.
inline constexpr int kFrameAll = 40019;
inline constexpr int kFrameSelected = 40020;
inline constexpr int kControlsHelp = 40021;
inline constexpr int kAbout = 40022;
}  // namespace CommandId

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

// The menu: a popup opens with its text and no command, closes with
// kEndPopup; a separator has empty text.
struct MenuEntry {
  enum class Kind { Popup, Item, Separator, EndPopup };
  Kind kind;
  std::string_view text;
  int command = 0;
};
// Undo and Redo show what they take back or make again ("&Undo Paint Face").
inline constexpr std::array<MenuEntry, 31> kMainMenu{{
    {MenuEntry::Kind::Popup, "&File"},
    {MenuEntry::Kind::Item, "&New", CommandId::kNew},
    {MenuEntry::Kind::Item, "&Open", CommandId::kOpen},
    {MenuEntry::Kind::Item, "&Save", CommandId::kSave},
    {MenuEntry::Kind::Item, "Save &As...", CommandId::kSaveAs},
    {MenuEntry::Kind::Item, "C&reate HAK", CommandId::kCreateHak},
    {MenuEntry::Kind::Popup, "Ex&port"},
    {MenuEntry::Kind::Item, "&Model (MDL)", CommandId::kExportModel},
    {MenuEntry::Kind::EndPopup, ""},
    {MenuEntry::Kind::Separator, ""},
    {MenuEntry::Kind::Item, "E&xit", CommandId::kExit},
    {MenuEntry::Kind::EndPopup, ""},
    {MenuEntry::Kind::Popup, "&Edit"},
    {MenuEntry::Kind::Item, "&Undo", CommandId::kUndo},
    {MenuEntry::Kind::Item, "&Redo", CommandId::kRedo},
    {MenuEntry::Kind::EndPopup, ""},
    {MenuEntry::Kind::Popup, "&View"},
    {MenuEntry::Kind::Item, "&Tile", CommandId::kViewTile},
    {MenuEntry::Kind::Item, "&Walkmesh", CommandId::kViewWalkmesh},
    {MenuEntry::Kind::Separator, ""},
    {MenuEntry::Kind::Item, "Frame &All", CommandId::kFrameAll},
    {MenuEntry::Kind::Item, "Frame &Selected", CommandId::kFrameSelected},
    {MenuEntry::Kind::Item, "Reset &Camera", CommandId::kResetCamera},
    {MenuEntry::Kind::EndPopup, ""},
    {MenuEntry::Kind::Popup, "&Tools"},
    {MenuEntry::Kind::Item, "Tileset &Properties", CommandId::kTilesetProperties},
    {MenuEntry::Kind::EndPopup, ""},
    {MenuEntry::Kind::Popup, "&Help"},
    {MenuEntry::Kind::Item, "&Controls", CommandId::kControlsHelp},
    {MenuEntry::Kind::Item, "&About Kestrel NWN", CommandId::kAbout},
    {MenuEntry::Kind::EndPopup, ""},
}};

}  // namespace kn
