// libFuzzer target of the HAK reader: any bytes give an archive or none, and
// every resource of an archive lies inside its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "package/HakReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  auto hak = kn::ReadHak(std::vector<std::byte>(bytes, bytes + size));
  if (!hak) return 0;
  for (const kn::HakResource& r : hak->resources) {
    if (std::uint64_t{r.offset} + r.size > hak->bytes.size()) std::abort();
    if (hak->Data(r).size() != r.size) std::abort();
  }
  return 0;
}
