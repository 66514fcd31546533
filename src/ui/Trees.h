#pragma once
// The two trees of the left column. Qt's tree differs from the one the
// window was designed around in ways that change what a click does; these
// classes give the window the old behaviour:
// - the selection moves on the press, before the click: a click on an item
//   that was not selected at the press only selects it (one load); a click
//   on the item that was already selected at the press is a re-click
//   (reclicked, one reload);
// - the second press of a double click is no click;
// - a right press on an item of the project tree selects it first, as a
//   click does, then announces itself (rightPressed) for the popup;
// - items without a record (the project's groups) cannot be selected, and
//   clicking one keeps the current selection;
// - clearing the tree or removing items announces no selection;
// - group children are sorted only when asked (SortGroup), by text,
//   ignoring case, numbers by their value.

#include <QPersistentModelIndex>
#include <QTreeWidget>

#include <array>
#include <cstdint>

namespace kn {

struct Placeable;
struct Project;
struct ResourceEntry;
struct Tile;

// "Chain 2" < "Chain 10" < "chain 11": case ignored, digits by their value.
bool NaturalLess(const QString& a, const QString& b);

class Tree : public QTreeWidget {
  Q_OBJECT
public:
  explicit Tree(QWidget* parent = nullptr);

  // No selection signal while a block lives: the tree is rebuilt or loses items.
  class Quiet {
  public:
    explicit Quiet(Tree& tree) : tree_(tree), was_(tree.quiet_) { tree_.quiet_ = true; }
    ~Quiet() { tree_.quiet_ = was_; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

  private:
    Tree& tree_;
    bool was_;
  };
  QTreeWidgetItem* SelectedItem() const;
  // Removes an item (and its children) without a selection signal; when it
  // was selected, nothing is selected afterwards.
  void RemoveItem(QTreeWidgetItem* item);

signals:
  // The selection moved to item (never emitted for none).
  void itemSelected(QTreeWidgetItem* item);
  // A left click on the item that was selected when it was pressed.
  void reclicked(QTreeWidgetItem* item);
  // Any left click (after its selection handling); item may be none.
  void leftClicked();
  // A right press; item under the cursor or none.
  void rightPressed(QTreeWidgetItem* item, QPoint globalPosition);

protected:
  // False for items that may not be selected.
  virtual bool Selectable(const QTreeWidgetItem*) const { return true; }
  // Whether a right press selects the item under it (the project tree's popup acts on it).
  virtual bool SelectsOnRightPress() const { return false; }
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  void SelectionChanged();
  bool quiet_ = false;
  bool inDoubleClick_ = false;
  bool armed_ = false;             // a left press is waiting for its release
  bool selectedAtPress_ = false;
  QPersistentModelIndex pressed_;  // the item under that press
};

// Tiles and placeables under three groups. Items carry their record's id;
// the window looks each record up in the project before using it.
class ProjectTree : public Tree {
  Q_OBJECT
public:
  enum Group { kFeatures = 0, kTerrain = 1, kPlaceables = 2 };
  explicit ProjectTree(QWidget* parent = nullptr);

  // Deletes every item and makes the three groups, quietly.
  void Reset();
  QTreeWidgetItem* GroupItem(Group group) const { return groups_[group]; }
  // Appends an item for the record under its group and sorts the group.
  QTreeWidgetItem* InsertTile(Tile& tile, Group group, bool sort = true);
  QTreeWidgetItem* InsertPlaceable(Placeable& placeable, bool sort = true);
  void SortGroup(Group group);
  // The tile's group: Terrain for the first tile and terrain tiles.
  static Group GroupOf(const Project& project, const Tile& tile);

  // The record an item carries, only while the project still holds it.
  static Tile* TileOf(const QTreeWidgetItem* item, const Project& project);
  static Placeable* PlaceableOf(const QTreeWidgetItem* item, const Project& project);
  // The item of the tile (tile true) or placeable with that id, or none.
  QTreeWidgetItem* ItemOf(std::uint32_t id, bool tile) const;

protected:
  bool Selectable(const QTreeWidgetItem* item) const override;
  bool SelectsOnRightPress() const override { return true; }

private:
  std::array<QTreeWidgetItem*, 3> groups_{};
};

// The terrain nodes and aspects of the archives; items carry their entry.
class ResourceTree : public Tree {
  Q_OBJECT
public:
  explicit ResourceTree(QWidget* parent = nullptr);
  // "art"/"terrain" of terrain with ".sno", then "art"/"meshes"/"items" of
  // objects with ".asp"; a missing folder is left out. Each item keeps its
  // entry's kind mark: 0 for a directory, 's' for a node, 'a' for an aspect.
  void Fill(const ResourceEntry& terrainRoot, const ResourceEntry& objectsRoot);
  static const ResourceEntry* EntryOf(const QTreeWidgetItem* item);
  static int KindOf(const QTreeWidgetItem* item);
};

// The first direct child named exactly name (case-sensitive), or none.
const ResourceEntry* FindChildEntry(std::string_view name, const ResourceEntry* directory);

}  // namespace kn
