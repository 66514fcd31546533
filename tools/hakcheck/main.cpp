// kn-hak-check: checks tileset HAKs the way the game and its toolset will read them.
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "check/HakCheck.h"
#include "platform/Files.h"
#include "sheet/ContactSheet.h"
#include "sheet/PngFile.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: kn-hak-check [--json] [--base LIST] [--picture OUT.png] HAK...\n"
    "Checks tileset HAKs (or any ERF) the way the game and its toolset will read them:\n"
    "the archive, the .set, the palettes, every model and walkmesh, the seams of the\n"
    "groups, the textures and placeables.2da. The HAKs are checked together, so a\n"
    "resource in one meets a reference in another.\n"
    "\n"
    "  --json       write the findings as one JSON object instead of lines\n"
    "  --base LIST  LIST names resources of the base game that the HAKs may use\n"
    "               without holding them, one a line (name.ext, or a bare name)\n"
    "  --picture OUT.png\n"
    "               also draw every tile of the .set from above, textured from the\n"
    "               HAK's TGAs, its walkmesh's materials laid over it, named and\n"
    "               framed where a finding is about its model or walkmesh; groups\n"
    "               laid out as the .set places their tiles\n"
    "\n"
    "Each finding is one line, SEVERITY RULE RESOURCE: MESSAGE (error: the toolset or\n"
    "the game will fail; warning: likely wrong; note), sorted, then a summary line.\n"
    "Exit code 0 without errors, 1 with errors, 2 when a file cannot be read (or the\n"
    "picture cannot be drawn or written).\n";

struct Arguments {
  bool json = false;
  std::vector<std::filesystem::path> baseLists;
  std::vector<std::filesystem::path> haks;
  std::filesystem::path picture;
};

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options && arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (options && arg == "--json") {
      args.json = true;
    } else if (options && arg == "--base") {
      if (i + 1 >= argc) {
        std::cerr << "kn-hak-check: --base needs a file\n" << kUsage;
        return 2;
      }
      args.baseLists.emplace_back(argv[++i]);
    } else if (options && arg == "--picture") {
      if (i + 1 >= argc) {
        std::cerr << "kn-hak-check: --picture needs a file\n" << kUsage;
        return 2;
      }
      args.picture = argv[++i];
    } else if (options && arg == "--") {
      options = false;
    } else if (options && arg.starts_with("--")) {
      std::cerr << "kn-hak-check: unknown option " << arg << "\n" << kUsage;
      return 2;
    } else {
      args.haks.emplace_back(std::string(arg));
    }
  }
  if (args.haks.empty()) {
    std::cerr << kUsage;
    return 2;
  }

  kn::CheckOptions check;
  for (const auto& list : args.baseLists) {
    auto bytes = kn::ReadWholeFile(list);
    if (!bytes) {
      std::cerr << "kn-hak-check: " << list.string() << ": cannot read it: " << bytes.error().reason << "\n";
      return 2;
    }
    auto names = kn::ParseBaseList({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
    check.baseResources.insert(check.baseResources.end(), names.begin(), names.end());
  }

  auto report = kn::CheckHaks(args.haks, check);
  if (!report) {
    std::cerr << "kn-hak-check: " << report.error().Text() << "\n";
    return 2;
  }
  if (args.json) {
    std::cout << kn::ReportJson(*report);
  } else {
    for (const kn::Finding& finding : report->findings) std::cout << kn::FindingLine(finding) << "\n";
    std::cout << "kn-hak-check: " << kn::CountsText(*report) << "\n";
  }
  if (!args.picture.empty()) {
    auto sheet = kn::DrawContactSheet(args.haks, report->findings);
    if (!sheet) {
      std::cerr << "kn-hak-check: no picture: " << sheet.error().Text() << "\n";
      return 2;
    }
    if (kn::Status written = kn::WritePng(*sheet, args.picture); !written) {
      std::cerr << "kn-hak-check: cannot write the picture: " << written.error().Text() << "\n";
      return 2;
    }
  }
  return report->Count(kn::Severity::Error) > 0 ? 1 : 0;
}
