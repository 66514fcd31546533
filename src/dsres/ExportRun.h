#pragma once
// What one export run writes into and remembers: the build's staged files,
// the textures already among them, and who hears what could not be read.

#include <string>
#include <string_view>
#include <unordered_map>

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

struct ExportRun {
  StagedFiles& files;
  ReadLog& log;
  TextureMemo textures;
};

}  // namespace kn
