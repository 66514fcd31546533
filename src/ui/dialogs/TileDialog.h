#pragma once
// "Tile Properties": a tile's name and the corner heights of its grid, one
// cell at a time. The Vert and Horz arrows step over the cells' rows and
// columns; the preview marks the cell and the camera looks down onto it.

#include <array>
#include <functional>

#include "project/Scene.h"
#include "ui/dialogs/PropertyDialog.h"

namespace kn {

class InputMachine;
class Shell;
struct ArchiveSet;
struct Camera;
struct Tile;

// The corners (row, column), (row, column + 1), (row + 1, column), (row + 1, column + 1).
inline constexpr std::array<int, 4> kCornerEditIds = {1002, 1003, 1004, 1005};
inline constexpr int kVertUpDownId = 1016;
inline constexpr int kHorzUpDownId = 1017;

struct TileDialogContext {
  Tile& tile;
  const ArchiveSet& archives;
  // The scene list when the tile is the one being edited (the grid is
  // measured from it); null for any other tile, which is loaded for it.
  const SceneList* liveScene;
  Shell& shell;
  std::array<int, 2>& highlightCell;  // the preview's cell marker
  Camera& camera;
  std::function<void()> redraw;       // draws the preview again; may be empty
  InputMachine* input = nullptr;      // its pressed buttons are forgotten when the dialog opens
};

class UpDown;

class TileDialog : public PropertyDialog {
public:
  // The tile's grid must hold at least one cell each way (RunTileDialog
  // checks); a heights array shorter than the grid is filled up with 0.
  // Aims the preview at cell (0, 0). context must outlive the dialog.
  TileDialog(const TileDialogContext& context, QWidget* parent = nullptr);

  int Column() const { return column_; }
  int Row() const { return row_; }
  UpDown* Vert() const;
  UpDown* Horz() const;

  // Stores the name (15 characters) and the shown corners.
  void accept() override;

private:
  void CellChanged();
  std::size_t CornerIndex(int corner) const;
  void StoreCorners();
  void ShowCorners();
  void AimView();

  const TileDialogContext& context_;
  int column_ = 0;
  int row_ = 0;
};

// Brings the tile's grid up to date, then shows the dialog modally over
// owner; a tile without a cell either way gets "Incomplete Tile" and no
// dialog. Either way the cell marker goes back to (0, 0) and the preview is
// redrawn afterwards. True when the dialog was closed with OK (the caller
// then shows the tile's new name).
bool RunTileDialog(QWidget* owner, const TileDialogContext& context);

}  // namespace kn
