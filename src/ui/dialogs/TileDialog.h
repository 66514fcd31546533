#pragma once
// "Tile Properties": a tile's name and the corner heights of its grid, one
// cell at a time. The Row and Column boxes step over the cells; the preview
// marks the cell and the camera looks down onto it. Stepping stores the
// shown heights into the cell being left, so that the preview shows them;
// Cancel puts every height and the camera back as they were.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "preview/Camera.h"
#include "project/Scene.h"
#include "ui/dialogs/PropertyDialog.h"

class QLineEdit;
class QSpinBox;

namespace kn {

class InputMachine;
class Shell;
struct ArchiveSet;
struct Tile;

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

// What the dialog edits of a tile.
struct TileProperties {
  std::string name;
  std::vector<std::int32_t> heights;
  friend bool operator==(const TileProperties&, const TileProperties&) = default;
};

// What an OK changed: the tile holds after, before is what it held when the
// dialog opened (its grid already brought up to date).
struct TileDialogEdit {
  TileProperties before;
  TileProperties after;
};

class TileDialog : public PropertyDialog {
public:
  // The corners (row, column), (row, column + 1), (row + 1, column), (row + 1, column + 1).
  static constexpr int kCorners = 4;

  // The tile's grid must hold at least one cell each way (RunTileDialog
  // checks); a heights array shorter than the grid is filled up with 0.
  // Aims the preview at cell (0, 0). context must outlive the dialog.
  TileDialog(const TileDialogContext& context, QWidget* parent = nullptr);

  int Column() const { return column_; }
  int Row() const { return row_; }
  QLineEdit* NameEdit() const { return name_; }
  QSpinBox* Corner(int corner) const { return corners_[static_cast<std::size_t>(corner)]; }
  // The cell's row counted from the bottom of the grid as the preview shows
  // it (its up arrow moves up, towards row 0) and its column from the left,
  // both from 1.
  QSpinBox* RowBox() const { return rowBox_; }
  QSpinBox* ColumnBox() const { return columnBox_; }
  const TileProperties& Before() const { return before_; }

  // Stores the name (15 characters) and the shown corners.
  void accept() override;
  // Puts the heights and the camera back.
  void reject() override;

private:
  void CellChanged();
  std::size_t CornerIndex(int corner) const;
  void StoreCorners();
  void ShowCorners();
  void AimView();

  const TileDialogContext& context_;
  TileProperties before_;
  Camera cameraBefore_;
  QLineEdit* name_ = nullptr;
  std::array<QSpinBox*, kCorners> corners_{};
  QSpinBox* rowBox_ = nullptr;
  QSpinBox* columnBox_ = nullptr;
  int column_ = 0;
  int row_ = 0;
};

// Brings the tile's grid up to date, then shows the dialog modally over
// owner; a tile without a cell either way gets a message saying so and no
// dialog. Either way the cell marker goes back to (0, 0) and the preview is
// redrawn afterwards. What OK changed (the caller then shows the tile's new
// name), none after Cancel, which leaves the tile as it was.
std::optional<TileDialogEdit> RunTileDialog(QWidget* owner, const TileDialogContext& context);

}  // namespace kn
