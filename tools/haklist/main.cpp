// kn-hak-list: lists the resources of a HAK (name, type, size).
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <string>
#include <string_view>

#include "package/HakFormat.h"
#include "package/HakReader.h"

int main(int argc, char** argv) {
  // The count is tested first, so argv[1] is read only when it exists. Asking for help exits with
  // 0, a wrong number of arguments with 2.
  if (argc != 2 || std::string(argv[1]) == "--help") {
    std::cerr << "Usage: kn-hak-list HAK\nLists the resources of the HAK: name, type and size in bytes.\n";
    return argc == 2 ? 0 : 2;
  }
  auto hak = kn::ReadHak(std::filesystem::path(argv[1]));
  if (!hak) {
    std::cerr << "kn-hak-list: " << hak.error().Text() << "\n";
    return 1;
  }
  std::cout << argv[1] << ": " << hak->fileType << hak->version << ", " << hak->resources.size() << " resources, "
            << hak->bytes.size() << " bytes\n";
  std::cout << std::left << std::setw(24) << "name" << std::right << std::setw(6) << "type" << std::setw(10) << "size"
            << "\n";
  for (const kn::HakResource& r : hak->resources) {
    const std::string_view ext = kn::HakExtension(r.type);
    // A type without a known extension shows its number instead, as in "name.9999" if 9999 has
    // none.
    std::string name = r.resRef + "." + (ext.empty() ? std::to_string(r.type) : std::string(ext));
    // setw lasts for one field only and is a minimum, so longer names push the columns right
    // instead of being cut.
    std::cout << std::left << std::setw(24) << name << std::right << std::setw(6) << r.type << std::setw(10) << r.size
              << "\n";
  }
  return 0;
}
