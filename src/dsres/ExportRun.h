#pragma once
// What one export run writes into and remembers: the build's files, the
// textures already among them, and who hears what could not be read.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kn {

class ExportRecorder;
class FileSink;
class PreparedTextures;
class ReadLog;
struct ResourceEntry;

// The textures an export run has written. The same entry always decodes to
// the same image, so a texture used again (by another group, node, tile or
// placeable) need not be read or written again; another entry under the same
// name replaces it, as it would. An entry whose read was damaged is left out
// once and not read again.
class TextureMemo {
public:
  // Two entries of different names whose textures take one resource name:
  // the game would read one of them for both.
  struct Clash {
    std::string fileName;  // as the second one was to be written
    std::string first, second;  // the entries' names
  };

  // Whether the texture file fileName holds what entry gives, or entry was
  // left out already.
  bool Holds(std::string_view fileName, const ResourceEntry* entry) const;
  // fileName was just written from entry.
  void Written(std::string_view fileName, const ResourceEntry* entry);
  // entry's texture is left out (its read was damaged): it is not read again.
  void LeftOut(const ResourceEntry* entry) { leftOut_.insert(entry); }
  // The first clash of names met, if any. Names compare as the HAK keeps
  // them: case-insensitively, the file name up to its first dot cut to 16.
  const std::optional<Clash>& FirstClash() const { return clash_; }

private:
  std::unordered_map<std::string, const ResourceEntry*> textures_;
  std::unordered_map<std::string, std::string> sourceOf_;  // by resource key: the first entry's name
  std::unordered_set<const ResourceEntry*> leftOut_;
  std::optional<Clash> clash_;
};

// What the export of one tile cell noticed that the build's summary names as
// a warning (the HAK is complete all the same): how far its visible geometry
// reaches beyond its square and how much of its ground has no walkmesh.
struct CellNotice {
  std::string model;
  float overhang = 0;    // metres beyond the 10 x 10 m square
  float bareGround = 0;  // square metres
};

// With a recorder, the run is one unit of a build made on many threads: its
// files, what its log hears and the textures it wants are recorded in order
// and replayed into the build's own run later (see ExportRecorder).
struct ExportRun {
  FileSink& files;
  ReadLog& log;
  TextureMemo textures;
  std::vector<CellNotice> notices = {};  // in the order the cells were written
  ExportRecorder* recorder = nullptr;
  // Where the node textures read for the run are prepared for the minimaps;
  // none: the tile export prepares its own.
  PreparedTextures* prepared = nullptr;
};

}  // namespace kn
