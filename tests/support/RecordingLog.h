#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dsres/ReadEntry.h"

namespace kn::test {

// A read log that keeps, in order, one line for everything it is told:
// "inflate <entry> <chunk>:<code>:<size>", "not found <kind> <name>",
// "unreadable <kind> <name>" (kinds: node, texture, aspect).
class RecordingLog final : public ReadLog {
public:
  void InflateFailed(const Damaged& damaged) override {
    for (const InflateFault& f : damaged.faults)
      lines.push_back("inflate " + std::string(damaged.entry) + " " + std::to_string(f.chunk) + ":" +
                      std::to_string(f.code) + ":" + std::to_string(f.size));
  }
  void NotFound(Kind kind, std::string_view name) override { lines.push_back("not found " + Name(kind) + " " + std::string(name)); }
  void Unreadable(Kind kind, std::string_view name) override {
    lines.push_back("unreadable " + Name(kind) + " " + std::string(name));
  }

  std::vector<std::string> lines;

private:
  static std::string Name(Kind kind) { return kind == Kind::Node ? "node" : kind == Kind::Texture ? "texture" : "aspect"; }
};

}  // namespace kn::test
