#pragma once
// The document the window edits. The project's records are the one source
// of truth: every edit changes them at once, and what the edit changed is
// kept as a delta of the records it touched (named by id), so that it can be
// taken back and done again. The scene list of the record being edited is a
// cache of that record: it is patched by the edit itself, and rebuilt from
// the records after an undo or a redo.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "project/KeptNodes.h"
#include "project/Project.h"
#include "project/Scene.h"

namespace kn {

// The records an edit may touch: what is captured before it and compared after.
struct EditScope {
  bool header = false;         // HAK name, prefix, transition
  bool tileList = false;       // which tiles there are, in which order
  bool placeableList = false;  // the same for the placeables
  std::vector<RecordId> tiles;       // tiles whose fields or nodes may change (or that may go)
  std::vector<RecordId> placeables;  // the same for placeables
};

struct ProjectHeader {
  std::int32_t transition = 0;
  std::string prefix;
  std::string hakName;
  friend bool operator==(const ProjectHeader&, const ProjectHeader&) = default;
};

// One face entry painted: node by its place in the tile (the nodes are the
// same ones before and after), face by its place in the node.
struct SurfaceEdit {
  std::uint32_t node = 0;
  std::uint32_t face = 0;
  std::uint32_t before = 0;
  std::uint32_t after = 0;
};

// What changed in one tile that is there before and after.
struct TileDelta {
  RecordId tile = 0;
  // Every field but the nodes (name, group, grid, heights), when any changed;
  // their node lists are empty.
  std::optional<Tile> fieldsBefore, fieldsAfter;
  // The nodes: only surface entries when the same nodes sit in the same
  // places, otherwise the whole lists.
  std::vector<SurfaceEdit> surfaces;
  std::optional<std::vector<TileNode>> nodesBefore, nodesAfter;
};

struct PlaceableDelta {
  RecordId placeable = 0;
  Placeable before, after;
};

// Records that came or went, and the order of the list before and after.
template <typename Record>
struct ListDelta {
  std::vector<RecordId> before, after;
  std::vector<Record> removed;  // in before only
  std::vector<Record> added;    // in after only
};

struct ProjectDelta {
  std::optional<ProjectHeader> headerBefore, headerAfter;
  std::vector<TileDelta> tiles;
  std::vector<PlaceableDelta> placeables;
  std::optional<ListDelta<Tile>> tileList;
  std::optional<ListDelta<Placeable>> placeableList;

  bool Empty() const;
  // The records it touches, as a scope.
  EditScope Scope() const;
};

// The records of scope as they are now.
struct Snapshot {
  EditScope scope;
  ProjectHeader header;
  std::vector<RecordId> tileOrder, placeableOrder;
  std::vector<Tile> tiles;             // those of scope.tiles the project holds
  std::vector<Placeable> placeables;   // the same
};

ProjectHeader HeaderOf(const Project& project);
Snapshot Capture(const Project& project, const EditScope& scope);
// What changed in the records of before's scope between before and project.
ProjectDelta Diff(const Snapshot& before, const Project& project);

enum class Direction { Undo, Redo };
// Puts the records of delta into their state before (Undo) or after (Redo)
// it. Records that go are released; when one was the current tile or
// placeable, that is cleared.
void Apply(Project& project, const ProjectDelta& delta, Direction direction);
// first, then second, as one delta; project holds the state after second.
ProjectDelta Compose(const ProjectDelta& first, const ProjectDelta& second, const Project& project);

// Where the steps of the document's history go: the window's undo stack.
class EditHistory {
public:
  virtual ~EditHistory() = default;
  // A step already made on the records. A step with a non-zero mergeKey
  // joins the step before it when that has the same key (one drag, one
  // pending node), as long as that step was not saved.
  virtual void Push(std::string text, ProjectDelta delta, std::uint64_t mergeKey) = 0;
};

// The document: the records, the cache of the record being edited (its
// scene list and, for a tile, the nodes that could not be read), the file
// it belongs to and its history.
struct Document {
  Project& project;
  SceneList& scene;
  KeptNodes kept;
  // The project file this document was opened from or last saved to; empty
  // until the first save of a new project.
  std::filesystem::path file;
  EditHistory* history = nullptr;  // none: edits are not recorded
};

// "NAME.knw" of the document's file, "Untitled" before its first save.
std::string DocumentName(const Document& document);

}  // namespace kn
