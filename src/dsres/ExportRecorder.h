#pragma once
// One unit of a build made on many threads (a tile, a placeable): what its
// export writes, what its log hears and the textures it wants, recorded in
// the order they happen, and replayed later, in the units' order, into the
// build's own run. Replayed in order, the units make the same files, the
// same messages and the same texture memo as the same exports run one after
// the other into that run.

#include <array>
#include <cstdint>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dsres/ReadEntry.h"
#include "platform/FileSink.h"
#include "platform/InOrder.h"
#include "platform/StagedFiles.h"

namespace kn {

struct ExportRun;
class PreparedTextures;

// A texture an export wants among its files, and where it may come from.
// Node textures have one source: the terrain entry found. Aspect textures
// have two, tried in order: the objects archive, then terrain; either entry
// may be missing. A source may have been read already (on the unit's thread).
struct TextureUse {
  enum class Style { Node, Aspect };
  // What a read ahead gave: the faults to tell and, of an entry that could
  // be read, its TGA's header and size when its bytes are a texture. The
  // bytes themselves are not kept: they are made again when needed.
  struct ReadAhead {
    bool readable = false;
    std::vector<InflateFault> faults;
    std::uint32_t chunkCount = 0;
    bool texture = false;
    std::uint64_t tgaSize = 0;
  };
  struct Source {
    const ResourceArchive* archive = nullptr;
    const ResourceEntry* entry = nullptr;
    std::optional<ReadAhead> read;  // none: not read ahead
  };
  Style style = Style::Node;
  // Where a node texture's content is prepared for the minimaps when it is read.
  PreparedTextures* prepare = nullptr;
  std::string fileName;  // the .tga
  std::string name;      // what is told when it is not found or unreadable
  std::array<Source, 2> sources;
};

// Which unit first wanted each texture file from each entry, so that a unit
// after it leaves the read to the build's texture memo instead of reading it
// again. Shared by the units of one build.
class TextureClaims {
public:
  // Whether unit is the first (by number) to want fileName from entry; it
  // then reads it ahead.
  bool Claim(std::string_view fileName, const ResourceEntry* entry, std::size_t unit);

private:
  std::mutex mutex_;
  std::map<std::pair<std::string, const ResourceEntry*>, std::size_t, std::less<>> first_;
};

class ExportRecorder final : public FileSink, public ReadLog {
public:
  // With hold, a write asks it before it keeps its bytes in memory; those
  // that do not fit are set aside in spill (when it can take them) and made
  // again from there.
  ExportRecorder(TextureClaims& claims, std::size_t unit, InOrderHold* hold = nullptr, SpillFile* spill = nullptr)
      : claims_(claims), unit_(unit), hold_(hold), spill_(spill) {}

  // Recorded; a recorded write never fails (the replay's may).
  using FileSink::Write;
  Status Write(std::string_view fileName, std::span<const std::span<const std::byte>> pieces) override;
  Status Write(std::string_view fileName, std::span<const std::span<const std::byte>> pieces,
               std::shared_ptr<const Remake> again) override;
  const Status& Health() const override { return health_; }

  void InflateFailed(const Damaged& damaged) override;
  void NotFound(Kind kind, std::string_view name) override;
  void Unreadable(Kind kind, std::string_view name) override;

  // Reads ahead what the use will read, unless an earlier use claimed it,
  // and records it.
  void Use(TextureUse use);

  // Everything recorded, in order, into run (its files, its log, its texture
  // memo). Stops at the first write that fails, as a unit run directly stops
  // at it; false then.
  bool Replay(ExportRun& run);

private:
  struct Written {
    std::string fileName;
    std::vector<std::byte> bytes;
    std::shared_ptr<const Remake> again;
    std::shared_ptr<const Remake> setAside;  // instead of the bytes
    std::uint64_t size = 0;                  // of the bytes set aside
  };
  struct Told {
    enum class What { InflateFailed, NotFound, Unreadable } what;
    Kind kind = Kind::Node;
    std::string name;
    // Of a damaged read:
    std::string where;
    std::uint32_t chunkCount = 0;
    std::vector<InflateFault> faults;
  };
  void ReadFirst(TextureUse::Source& source, std::string_view fileName, PreparedTextures* prepare);

  TextureClaims& claims_;
  std::size_t unit_;
  InOrderHold* hold_;
  SpillFile* spill_;
  Status health_;
  std::vector<std::variant<Written, Told, TextureUse>> events_;
};

}  // namespace kn
