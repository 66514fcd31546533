#include "ui/dialogs/FileNames.h"

#include <algorithm>

namespace kn {

namespace {

// The folder up to and including the last '/', and the file name after it.
std::pair<std::string_view, std::string_view> Split(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t cut = slash == std::string_view::npos ? 0 : slash + 1;
  return {path.substr(0, cut), path.substr(cut)};
}

std::string_view BeforeFirstDot(std::string_view name) { return name.substr(0, name.find('.')); }

}  // namespace

std::optional<ModelExportTarget> SplitModelPath(std::string_view chosen) {
  const auto [folder, file] = Split(chosen);
  std::string name(BeforeFirstDot(file));
  if (name.empty()) return std::nullopt;
  std::replace(name.begin(), name.end(), ' ', '_');
  ModelExportTarget target;
  target.folder = folder;
  target.curPath = target.folder + name;
  target.modelName = std::move(name);
  return target;
}

HakChoice SplitHakPath(std::string_view chosen) {
  const auto [folder, file] = Split(chosen);
  return {std::string(folder), std::string(BeforeFirstDot(file))};
}

}  // namespace kn
