// libFuzzer target of the project file reader: any bytes give a project or
// none, and a project read once is written and read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "project/ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto project = kn::DecodeProject(std::as_bytes(std::span(data, size)));
  if (!project) return 0;
  for (const auto& tile : project->tiles) {
    if (!tile->heights.empty() &&
        tile->heights.size() != static_cast<std::size_t>(tile->columns + 1) * static_cast<std::size_t>(tile->rows + 1))
      std::abort();
  }
  const auto once = kn::EncodeProject(*project);
  auto again = kn::DecodeProject(once);
  if (!again || kn::EncodeProject(*again) != once) std::abort();
  return 0;
}
