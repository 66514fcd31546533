#include "package/PlaceablesTable.h"

#include "dsres/TextureResRef.h"
#include "export/TextWriter.h"
#include "project/Project.h"

namespace kn {

namespace {
constexpr std::int64_t kFirstRow = 201;
}

std::optional<std::string> PlaceablesTable(std::optional<std::string_view> base, const Project& project) {
  if (!base || base->empty()) return std::nullopt;
  TextWriter text;
  text.Text(*base);
  if (base->back() != '\n' && !project.placeables.empty()) text.EndLine();
  for (std::size_t i = 0; i < project.placeables.size(); ++i) {
    const auto index = static_cast<std::int64_t>(i);
    text.Int(kFirstRow + index).Text(" \"_").Text(project.placeables[i]->name).Text("\" **** ");
    text.Text(LowerResRef(project.prefix)).Text("_i").Int(index).Text(" **** **** **** **** 18 1 0 ****").EndLine();
  }
  return text.Take();
}

}  // namespace kn
