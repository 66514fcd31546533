#include "ui/Trees.h"

#include <QCollator>
#include <QHeaderView>
#include <QMouseEvent>

#include <algorithm>
#include <optional>
#include <string_view>

#include "dsres/ResourceArchive.h"
#include "project/Project.h"
#include "ui/dialogs/PropertyDialog.h"

namespace kn {

namespace {

enum Role { kRecordRole = Qt::UserRole, kKindRole = Qt::UserRole + 1 };
enum Kind { kGroupItem = 0, kTileItem = 1, kPlaceableItem = 2 };

// Sorted by text ignoring case, numbers by their value ("Chain 2" before
// "Chain 10"); Qt's sort keeps equal texts in their order.
class ProjectItem : public QTreeWidgetItem {
public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    return NaturalLess(text(0), other.text(0));
  }
};

// A project item's record id, a resource item's entry address; 0 for none.
quintptr RecordOf(const QTreeWidgetItem* item) { return item ? item->data(0, kRecordRole).value<quintptr>() : 0; }

QTreeWidgetItem* MakeItem(QTreeWidgetItem* parent, QTreeWidget* tree, const QString& text, quintptr record, int kind) {
  auto* item = parent ? new ProjectItem(parent) : tree ? new ProjectItem(tree) : new ProjectItem();
  item->setText(0, text);
  item->setData(0, kRecordRole, QVariant::fromValue(record));
  item->setData(0, kKindRole, kind);
  return item;
}

quintptr EntryKey(const ResourceEntry& entry) { return reinterpret_cast<quintptr>(&entry); }

// Archive names become the project's resource names: the same 8-bit text.
QString Text(std::string_view s) { return FromProjectText(std::string(s)); }

// One entry and, for a directory, every child directory and every child
// whose name holds the extension, in archive order. Built apart from the
// tree and added whole, so the tree's model hears of the branch once.
QTreeWidgetItem* FillBranch(const ResourceEntry& entry, std::string_view extension, QTreeWidgetItem* parent) {
  const int kind = entry.isDirectory ? 0 : static_cast<unsigned char>(extension.size() > 1 ? extension[1] : 0);
  QTreeWidgetItem* item = MakeItem(parent, nullptr, Text(entry.name.View()), EntryKey(entry), kind);
  if (!entry.isDirectory) return item;
  for (const ResourceEntry& child : entry.children) {
    if (child.isDirectory || child.name.find(extension) != std::string_view::npos)
      FillBranch(child, extension, item);
  }
  return item;
}

}  // namespace

// ---------------------------------------------------------------- Tree

bool NaturalLess(const QString& a, const QString& b) {
  // QCollator's numeric mode is left out in the C locale, so runs of digits
  // are compared here, by value; the text between them by the collator,
  // ignoring case. Texts that are the same are equal to it too, so it is
  // made only for the first that differ ("Chain 2" and "Chain 10" need none).
  std::optional<QCollator> made;
  const auto compareText = [&made](QStringView x, QStringView y) {
    if (x == y) return 0;
    if (!made) {
      made.emplace();
      made->setCaseSensitivity(Qt::CaseInsensitive);
    }
    return made->compare(x, y);
  };
  const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digits = isDigit(a[i]);
    if (digits != isDigit(b[j])) break;  // text against a number: the collator decides
    qsizetype ei = i, ej = j;
    while (ei < a.size() && isDigit(a[ei]) == digits) ++ei;
    while (ej < b.size() && isDigit(b[ej]) == digits) ++ej;
    if (digits) {
      // By value: leading zeros off, then the longer number is the larger.
      while (i + 1 < ei && a[i] == QLatin1Char('0')) ++i;
      while (j + 1 < ej && b[j] == QLatin1Char('0')) ++j;
      if (ei - i != ej - j) return ei - i < ej - j;
      if (const int c = QStringView(a).sliced(i, ei - i).compare(QStringView(b).sliced(j, ej - j)); c != 0) return c < 0;
    } else if (const int c = compareText(QStringView(a).sliced(i, ei - i), QStringView(b).sliced(j, ej - j)); c != 0) {
      return c < 0;
    }
    i = ei;
    j = ej;
  }
  return compareText(QStringView(a).sliced(i), QStringView(b).sliced(j)) < 0;
}

Tree::Tree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setRootIsDecorated(true);
  setSortingEnabled(false);  // children are sorted when the window asks, never on their own
  connect(this, &QTreeWidget::itemSelectionChanged, this, &Tree::SelectionChanged);
}

QTreeWidgetItem* Tree::SelectedItem() const {
  const QList<QTreeWidgetItem*> items = selectedItems();
  return items.isEmpty() ? nullptr : items.front();
}

void Tree::RemoveItem(QTreeWidgetItem* item) {
  Quiet quiet(*this);
  const bool selected = item && item->isSelected();
  delete item;
  // Qt would select a neighbour that nothing was loaded for.
  if (selected) clearSelection();
}

void Tree::SelectionChanged() {
  if (quiet_) return;
  if (QTreeWidgetItem* item = SelectedItem()) emit itemSelected(item);
}

QItemSelectionModel::SelectionFlags Tree::selectionCommand(const QModelIndex& index, const QEvent* event) const {
  // Refused like a change the window vetoes: the selection stays where it is.
  if (index.isValid() && !Selectable(itemFromIndex(index))) return QItemSelectionModel::NoUpdate;
  return QTreeWidget::selectionCommand(index, event);
}

void Tree::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    armed_ = false;
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    // The row the popup is for is the selected one, loaded as a click loads it.
    if (item && SelectsOnRightPress() && Selectable(item) && !item->isSelected()) setCurrentItem(item);
    emit rightPressed(item, event->globalPosition().toPoint());
    event->accept();
    return;
  }
  if (event->button() == Qt::LeftButton && !inDoubleClick_) {
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    armed_ = true;
    selectedAtPress_ = item && item->isSelected();
    pressed_ = item ? QPersistentModelIndex(indexFromItem(item)) : QPersistentModelIndex();
  }
  QTreeWidget::mousePressEvent(event);
}

void Tree::mouseReleaseEvent(QMouseEvent* event) {
  QTreeWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !armed_) return;
  armed_ = false;
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  const bool reclick = selectedAtPress_ && pressed_.isValid() && item && indexFromItem(item) == QModelIndex(pressed_) &&
                       item->isSelected();
  pressed_ = QPersistentModelIndex();
  if (reclick) emit reclicked(item);
  emit leftClicked();
}

void Tree::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click only opens or closes a branch.
  armed_ = false;
  inDoubleClick_ = true;
  QTreeWidget::mouseDoubleClickEvent(event);
  inDoubleClick_ = false;
}

// ---------------------------------------------------------------- ProjectTree

ProjectTree::ProjectTree(QWidget* parent) : Tree(parent) {
  setToolTip(tr("The project: its tiles under Terrain and Features, its placeables under Placeables.\n"
                "Click one to edit it in the preview; right-click for New Tile, Copy, Delete and Properties."));
}

void ProjectTree::Reset() {
  Quiet quiet(*this);
  clear();
  groups_[kFeatures] = MakeItem(nullptr, this, QStringLiteral("Features"), 0, kGroupItem);
  groups_[kTerrain] = MakeItem(nullptr, this, QStringLiteral("Terrain"), 0, kGroupItem);
  groups_[kPlaceables] = MakeItem(nullptr, this, QStringLiteral("Placeables"), 0, kGroupItem);
}

QTreeWidgetItem* ProjectTree::InsertTile(Tile& tile, Group group, bool sort) {
  QTreeWidgetItem* item = MakeItem(groups_[group], nullptr, FromProjectText(tile.name), tile.id, kTileItem);
  if (sort) SortGroup(group);
  return item;
}

QTreeWidgetItem* ProjectTree::InsertPlaceable(Placeable& placeable, bool sort) {
  QTreeWidgetItem* item = MakeItem(groups_[kPlaceables], nullptr, FromProjectText(placeable.name), placeable.id, kPlaceableItem);
  if (sort) SortGroup(kPlaceables);
  return item;
}

void ProjectTree::SortGroup(Group group) {
  if (groups_[group]) groups_[group]->sortChildren(0, Qt::AscendingOrder);
}

ProjectTree::Group ProjectTree::GroupOf(const Project& project, const Tile& tile) {
  const bool first = !project.tiles.empty() && project.tiles.front().get() == &tile;
  return first || tile.isTerrain != 0 ? kTerrain : kFeatures;
}

Tile* ProjectTree::TileOf(const QTreeWidgetItem* item, const Project& project) {
  if (!item || item->data(0, kKindRole).toInt() != kTileItem) return nullptr;
  return FindTile(project, static_cast<RecordId>(RecordOf(item)));
}

Placeable* ProjectTree::PlaceableOf(const QTreeWidgetItem* item, const Project& project) {
  if (!item || item->data(0, kKindRole).toInt() != kPlaceableItem) return nullptr;
  return FindPlaceable(project, static_cast<RecordId>(RecordOf(item)));
}

QTreeWidgetItem* ProjectTree::ItemOf(std::uint32_t id, bool tile) const {
  const int kind = tile ? kTileItem : kPlaceableItem;
  for (QTreeWidgetItem* group : groups_) {
    if (!group) continue;
    for (int i = 0; i < group->childCount(); ++i) {
      QTreeWidgetItem* child = group->child(i);
      if (RecordOf(child) == id && child->data(0, kKindRole).toInt() == kind) return child;
    }
  }
  return nullptr;
}

bool ProjectTree::Selectable(const QTreeWidgetItem* item) const { return item && RecordOf(item) != 0; }

// ---------------------------------------------------------------- ResourceTree

ResourceTree::ResourceTree(QWidget* parent) : Tree(parent) {
  setToolTip(tr("The archives: terrain nodes (.sno) under terrain, objects (.asp) under items.\n"
                "Click a node to attach it to the tile at the picked node's door; click an object to show it, "
                "then Add makes it a placeable."));
  // Every item has the same height: Qt then lays out a large tree without
  // asking each item.
  setUniformRowHeights(true);
}

void ResourceTree::Fill(const ResourceEntry& terrainRoot, const ResourceEntry& objectsRoot) {
  Quiet quiet(*this);
  const ResourceEntry* terrain = FindChildEntry("terrain", FindChildEntry("art", &terrainRoot));
  if (terrain) addTopLevelItem(FillBranch(*terrain, ".sno", nullptr));
  const ResourceEntry* items =
      FindChildEntry("items", FindChildEntry("meshes", FindChildEntry("art", &objectsRoot)));
  if (items) addTopLevelItem(FillBranch(*items, ".asp", nullptr));
}

const ResourceEntry* ResourceTree::EntryOf(const QTreeWidgetItem* item) {
  return reinterpret_cast<const ResourceEntry*>(RecordOf(item));
}

int ResourceTree::KindOf(const QTreeWidgetItem* item) { return item ? item->data(0, kKindRole).toInt() : 0; }

const ResourceEntry* FindChildEntry(std::string_view name, const ResourceEntry* directory) {
  if (!directory) return nullptr;
  for (const ResourceEntry& child : directory->children)
    if (child.name == name) return &child;
  return nullptr;
}

}  // namespace kn
