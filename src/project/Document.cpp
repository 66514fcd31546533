#include "project/Document.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace kn {

namespace {

bool Contains(const std::vector<RecordId>& ids, RecordId id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

void AddId(std::vector<RecordId>& ids, RecordId id) {
  if (!Contains(ids, id)) ids.push_back(id);
}

template <typename Record>
std::vector<RecordId> OrderOf(const std::vector<std::unique_ptr<Record>>& list) {
  std::vector<RecordId> ids;
  ids.reserve(list.size());
  for (const auto& record : list) ids.push_back(record->id);
  return ids;
}

template <typename Record>
const Record* FindIn(const std::vector<Record>& records, RecordId id) {
  for (const Record& record : records)
    if (record.id == id) return &record;
  return nullptr;
}

template <typename Record>
Record* FindIn(const std::vector<std::unique_ptr<Record>>& list, RecordId id) {
  for (const auto& record : list)
    if (record->id == id) return record.get();
  return nullptr;
}

// Floats as the file holds them: -0 is not 0, and a NaN is itself.
bool Same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
bool Same(const Vec3& a, const Vec3& b) { return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z); }
bool Same(const Mat3& a, const Mat3& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!Same(a[i], b[i])) return false;
  return true;
}

// Every field of a tile but its id and its nodes, from one tile to another.
void SetFields(Tile& tile, const Tile& from) {
  tile.name = from.name;
  tile.isTerrain = from.isTerrain;
  tile.columns = from.columns;
  tile.rows = from.rows;
  tile.originColumn = from.originColumn;
  tile.originRow = from.originRow;
  tile.heights = from.heights;
}

// A tile without its nodes: the fields a TileDelta keeps.
Tile FieldsOf(const Tile& tile) {
  Tile fields;
  fields.id = tile.id;
  SetFields(fields, tile);
  return fields;
}

bool SameFields(const Tile& a, const Tile& b) {
  return a.name == b.name && a.isTerrain == b.isTerrain && a.columns == b.columns && a.rows == b.rows &&
         a.originColumn == b.originColumn && a.originRow == b.originRow && a.heights == b.heights;
}

// The same node in the same place, whatever its surfaces hold.
bool SamePlacedNode(const TileNode& a, const TileNode& b) {
  return a.id == b.id && a.faceCount == b.faceCount && Same(a.position, b.position) && Same(a.rotation, b.rotation) &&
         a.meshName == b.meshName && a.textureSet == b.textureSet && a.reserved == b.reserved &&
         a.surfaces.size() == b.surfaces.size();
}

bool SamePlaceable(const Placeable& a, const Placeable& b) {
  return a.id == b.id && a.name == b.name && Same(a.position, b.position) && Same(a.rotation, b.rotation) &&
         Same(a.scale, b.scale) && a.aspectName == b.aspectName;
}

std::optional<TileDelta> DiffTile(const Tile& before, const Tile& after) {
  TileDelta delta;
  delta.tile = after.id;
  if (!SameFields(before, after)) {
    delta.fieldsBefore = FieldsOf(before);
    delta.fieldsAfter = FieldsOf(after);
  }
  bool sameNodes = before.nodes.size() == after.nodes.size();
  for (std::size_t i = 0; sameNodes && i < before.nodes.size(); ++i)
    sameNodes = SamePlacedNode(before.nodes[i], after.nodes[i]);
  if (sameNodes) {
    for (std::size_t n = 0; n < before.nodes.size(); ++n) {
      const auto& a = before.nodes[n].surfaces;
      const auto& b = after.nodes[n].surfaces;
      for (std::size_t f = 0; f < a.size(); ++f)
        if (a[f] != b[f])
          delta.surfaces.push_back(
              {static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(f), a[f], b[f]});
    }
  } else {
    delta.nodesBefore = before.nodes;
    delta.nodesAfter = after.nodes;
  }
  if (!delta.fieldsBefore && delta.surfaces.empty() && !delta.nodesBefore) return std::nullopt;
  return delta;
}

template <typename Record>
std::optional<ListDelta<Record>> DiffList(const std::vector<RecordId>& beforeOrder,
                                          const std::vector<Record>& beforeRecords,
                                          const std::vector<std::unique_ptr<Record>>& now) {
  ListDelta<Record> delta;
  delta.before = beforeOrder;
  delta.after = OrderOf(now);
  if (delta.before == delta.after) return std::nullopt;
  const std::unordered_set<RecordId> was(delta.before.begin(), delta.before.end());
  const std::unordered_set<RecordId> is(delta.after.begin(), delta.after.end());
  for (RecordId id : delta.before)
    if (!is.count(id))
      if (const Record* record = FindIn(beforeRecords, id)) delta.removed.push_back(*record);
  for (const auto& record : now)
    if (!was.count(record->id)) delta.added.push_back(*record);
  return delta;
}

// Takes the records of ids out of list (released), then puts copies of
// records in, then orders the list as order says; records the order does not
// name stay at the end in their order.
template <typename Record>
void ApplyList(std::vector<std::unique_ptr<Record>>& list, const std::vector<Record>& out,
               const std::vector<Record>& in, const std::vector<RecordId>& order, Record*& current) {
  for (const Record& record : out) {
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& r) { return r->id == record.id; });
    if (found == list.end()) continue;
    if (current == found->get()) current = nullptr;
    list.erase(found);
  }
  for (const Record& record : in)
    if (!FindIn(list, record.id)) list.push_back(std::make_unique<Record>(record));
  std::unordered_map<RecordId, std::unique_ptr<Record>> byId;
  std::vector<std::unique_ptr<Record>> rest;
  for (auto& record : list) {
    const RecordId id = record->id;
    if (Contains(order, id) && !byId.count(id))
      byId.emplace(id, std::move(record));
    else
      rest.push_back(std::move(record));
  }
  std::vector<std::unique_ptr<Record>> ordered;
  ordered.reserve(byId.size() + rest.size());
  for (RecordId id : order) {
    auto found = byId.find(id);
    if (found != byId.end() && found->second) ordered.push_back(std::move(found->second));
  }
  for (auto& record : rest) ordered.push_back(std::move(record));
  list = std::move(ordered);
}

void ApplyTile(Tile& tile, const TileDelta& delta, Direction direction) {
  const bool redo = direction == Direction::Redo;
  if (const std::optional<Tile>& fields = redo ? delta.fieldsAfter : delta.fieldsBefore) SetFields(tile, *fields);
  if (const auto& nodes = redo ? delta.nodesAfter : delta.nodesBefore) tile.nodes = *nodes;
  for (const SurfaceEdit& edit : delta.surfaces) {
    if (edit.node >= tile.nodes.size()) continue;
    auto& surfaces = tile.nodes[edit.node].surfaces;
    if (edit.face < surfaces.size()) surfaces[edit.face] = redo ? edit.after : edit.before;
  }
}

// A project that holds copies of the records of scope and, for every other
// record, only its id in its place: enough to replay deltas of that scope.
Project ScratchCopy(const Project& project, const EditScope& scope) {
  Project scratch;
  scratch.hakName = project.hakName;
  scratch.prefix = project.prefix;
  scratch.transition = project.transition;
  for (const auto& tile : project.tiles) {
    auto copy = std::make_unique<Tile>();
    if (Contains(scope.tiles, tile->id))
      *copy = *tile;
    else
      copy->id = tile->id;
    scratch.tiles.push_back(std::move(copy));
  }
  for (const auto& placeable : project.placeables) scratch.placeables.push_back(std::make_unique<Placeable>(*placeable));
  return scratch;
}

void Join(EditScope& into, const EditScope& from) {
  into.header = into.header || from.header;
  into.tileList = into.tileList || from.tileList;
  into.placeableList = into.placeableList || from.placeableList;
  for (RecordId id : from.tiles) AddId(into.tiles, id);
  for (RecordId id : from.placeables) AddId(into.placeables, id);
}

}  // namespace

bool ProjectDelta::Empty() const {
  return !headerBefore && tiles.empty() && placeables.empty() && !tileList && !placeableList;
}

EditScope ProjectDelta::Scope() const {
  EditScope scope;
  scope.header = headerBefore.has_value();
  for (const TileDelta& tile : tiles) AddId(scope.tiles, tile.tile);
  for (const PlaceableDelta& placeable : placeables) AddId(scope.placeables, placeable.placeable);
  if (tileList) {
    scope.tileList = true;
    for (const Tile& tile : tileList->removed) AddId(scope.tiles, tile.id);
    for (const Tile& tile : tileList->added) AddId(scope.tiles, tile.id);
  }
  if (placeableList) {
    scope.placeableList = true;
    for (const Placeable& placeable : placeableList->removed) AddId(scope.placeables, placeable.id);
    for (const Placeable& placeable : placeableList->added) AddId(scope.placeables, placeable.id);
  }
  return scope;
}

ProjectHeader HeaderOf(const Project& project) { return {project.transition, project.prefix, project.hakName}; }

Snapshot Capture(const Project& project, const EditScope& scope) {
  Snapshot snapshot;
  snapshot.scope = scope;
  if (scope.header) snapshot.header = HeaderOf(project);
  if (scope.tileList) snapshot.tileOrder = OrderOf(project.tiles);
  if (scope.placeableList) snapshot.placeableOrder = OrderOf(project.placeables);
  for (RecordId id : scope.tiles)
    if (const Tile* tile = FindIn(project.tiles, id)) snapshot.tiles.push_back(*tile);
  for (RecordId id : scope.placeables)
    if (const Placeable* placeable = FindIn(project.placeables, id)) snapshot.placeables.push_back(*placeable);
  return snapshot;
}

ProjectDelta Diff(const Snapshot& before, const Project& project) {
  ProjectDelta delta;
  const EditScope& scope = before.scope;
  if (scope.header) {
    ProjectHeader now = HeaderOf(project);
    if (!(now == before.header)) {
      delta.headerBefore = before.header;
      delta.headerAfter = std::move(now);
    }
  }
  if (scope.tileList) delta.tileList = DiffList(before.tileOrder, before.tiles, project.tiles);
  if (scope.placeableList)
    delta.placeableList = DiffList(before.placeableOrder, before.placeables, project.placeables);
  for (const Tile& was : before.tiles)
    if (const Tile* now = FindIn(project.tiles, was.id))
      if (std::optional<TileDelta> tile = DiffTile(was, *now)) delta.tiles.push_back(std::move(*tile));
  for (const Placeable& was : before.placeables)
    if (const Placeable* now = FindIn(project.placeables, was.id))
      if (!SamePlaceable(was, *now)) delta.placeables.push_back({was.id, was, *now});
  return delta;
}

void Apply(Project& project, const ProjectDelta& delta, Direction direction) {
  const bool redo = direction == Direction::Redo;
  if (const auto& header = redo ? delta.headerAfter : delta.headerBefore) {
    project.transition = header->transition;
    project.prefix = header->prefix;
    project.hakName = header->hakName;
  }
  if (const auto& list = delta.tileList) {
    ApplyList(project.tiles, redo ? list->removed : list->added, redo ? list->added : list->removed,
              redo ? list->after : list->before, project.currentTile);
  }
  if (const auto& list = delta.placeableList) {
    ApplyList(project.placeables, redo ? list->removed : list->added, redo ? list->added : list->removed,
              redo ? list->after : list->before, project.currentPlaceable);
  }
  for (const TileDelta& tile : delta.tiles)
    if (Tile* record = FindIn(project.tiles, tile.tile)) ApplyTile(*record, tile, direction);
  for (const PlaceableDelta& placeable : delta.placeables)
    if (Placeable* record = FindIn(project.placeables, placeable.placeable))
      *record = redo ? placeable.after : placeable.before;
}

ProjectDelta Compose(const ProjectDelta& first, const ProjectDelta& second, const Project& project) {
  EditScope scope = first.Scope();
  Join(scope, second.Scope());
  // Back to the state before first on a copy of what the two touch, then
  // compared with now.
  Project scratch = ScratchCopy(project, scope);
  Apply(scratch, second, Direction::Undo);
  Apply(scratch, first, Direction::Undo);
  return Diff(Capture(scratch, scope), project);
}

std::string DocumentName(const Document& document) {
  return document.file.empty() ? std::string("Untitled") : document.file.filename().string();
}

}  // namespace kn
