#pragma once
// The file-name rules of the model export and of the HAK chooser of the
// tileset properties. Paths use '/'.

#include <optional>
#include <string>
#include <string_view>

namespace kn {

struct ModelExportTarget {
  std::string folder;     // the chosen folder with its trailing '/'
  std::string modelName;  // the file name up to its first '.', spaces turned into '_'
  std::string curPath;    // folder + modelName: what the project choosers open next
};

// "/a/my tile.old.mdl" -> "/a/", "my_tile", "/a/my_tile". None when the
// model name comes out empty (".mdl", a path ending in '/').
std::optional<ModelExportTarget> SplitModelPath(std::string_view chosen);

struct HakChoice {
  std::string folder;  // the new hak_path, with its trailing '/'
  std::string name;    // the file name up to its first '.'
};

// "/a/b/my.hak" -> "/a/b/", "my".
HakChoice SplitHakPath(std::string_view chosen);

}  // namespace kn
