#pragma once
// What one export run writes into and remembers: the build's staged files,
// the textures already among them, and who hears what could not be read.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kn {

class ReadLog;
class StagedFiles;
struct ResourceEntry;

// The textures an export run has written. The same entry always decodes to
// the same image, so a texture used again (by another group, node, tile or
// placeable) need not be read or written again; another entry under the same
// name replaces it, as it would.
class TextureMemo {
public:
  // Whether the texture file fileName holds what entry gives.
  bool Holds(std::string_view fileName, const ResourceEntry* entry) const {
    if (entry == nullptr) return false;
    auto it = textures_.find(std::string(fileName));
    return it != textures_.end() && it->second == entry;
  }
  // fileName was just written from entry; none when what it holds is not to
  // be taken for any entry's image (its read reported a fault).
  void Written(std::string_view fileName, const ResourceEntry* entryOrNone) {
    textures_.insert_or_assign(std::string(fileName), entryOrNone);
  }

private:
  std::unordered_map<std::string, const ResourceEntry*> textures_;
};

// What the export of one tile cell noticed that the build's summary names as
// a warning (the HAK is complete all the same): how far its visible geometry
// reaches beyond its square and how much of its ground has no walkmesh.
struct CellNotice {
  std::string model;
  float overhang = 0;    // metres beyond the 10 x 10 m square
  float bareGround = 0;  // square metres
};

struct ExportRun {
  StagedFiles& files;
  ReadLog& log;
  TextureMemo textures;
  std::vector<CellNotice> notices = {};  // in the order the cells were written
};

}  // namespace kn
