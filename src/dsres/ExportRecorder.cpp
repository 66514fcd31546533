#include "dsres/ExportRecorder.h"

#include "dsres/ExportRun.h"
#include "dsres/PreparedTextures.h"
#include "dsres/RawImage.h"
#include "dsres/TextureExport.h"

namespace kn {

bool TextureClaims::Claim(std::string_view fileName, const ResourceEntry* entry, std::size_t unit) {
  std::lock_guard lock(mutex_);
  auto [it, first] = first_.try_emplace({std::string(fileName), entry}, unit);
  if (first) return true;
  if (unit >= it->second) return false;
  it->second = unit;
  return true;
}

Status ExportRecorder::Write(std::string_view fileName, std::span<const std::span<const std::byte>> pieces) {
  return Write(fileName, pieces, nullptr);
}

Status ExportRecorder::Write(std::string_view fileName, std::span<const std::span<const std::byte>> pieces,
                             std::shared_ptr<const Remake> again) {
  Written written{std::string(fileName), {}, std::move(again), nullptr, 0};
  std::size_t size = 0;
  for (std::span<const std::byte> piece : pieces) size += piece.size();
  if (hold_ && !hold_->Hold(size) && spill_) {
    if ((written.setAside = spill_->Keep(pieces))) {
      written.size = size;
      events_.emplace_back(std::move(written));
      return {};
    }
  }
  written.bytes.reserve(size);
  for (std::span<const std::byte> piece : pieces) written.bytes.insert(written.bytes.end(), piece.begin(), piece.end());
  events_.emplace_back(std::move(written));
  return {};
}

void ExportRecorder::InflateFailed(const Damaged& damaged) {
  events_.emplace_back(Told{Told::What::InflateFailed, damaged.kind, std::string(damaged.entry), damaged.where,
                            damaged.chunkCount, damaged.faults});
}

void ExportRecorder::NotFound(Kind kind, std::string_view name) {
  events_.emplace_back(Told{Told::What::NotFound, kind, std::string(name), {}, 0, {}});
}

void ExportRecorder::Unreadable(Kind kind, std::string_view name) {
  events_.emplace_back(Told{Told::What::Unreadable, kind, std::string(name), {}, 0, {}});
}

void ExportRecorder::ReadFirst(TextureUse::Source& source, std::string_view fileName, PreparedTextures* prepare) {
  if (source.entry == nullptr || !claims_.Claim(fileName, source.entry, unit_)) return;
  Result<EntryContent> content = ReadEntry(*source.archive, source.entry);
  source.read = TextureUse::ReadAhead{};  // not emplace(): clang takes the type for not default-constructible here
  TextureUse::ReadAhead& read = *source.read;
  if (!content) return;
  if (prepare) prepare->Offer(source.entry, *content);
  read.readable = true;
  read.faults = std::move(content->faults);
  read.chunkCount = content->chunkCount;
  if (auto tga = TgaOfRaw(content->bytes)) {
    read.texture = true;
    read.tgaSize = tga->header.size() + tga->pixels.size();
  }
}

void ExportRecorder::Use(TextureUse use) {
  TextureUse::Source& first = use.sources[0];
  ReadFirst(first, use.fileName, use.prepare);
  // An aspect texture is read from terrain only when objects gives nothing.
  if (use.style == TextureUse::Style::Aspect && (first.entry == nullptr || (first.read && !first.read->readable)))
    ReadFirst(use.sources[1], use.fileName, use.prepare);
  events_.emplace_back(std::move(use));
}

bool ExportRecorder::Replay(ExportRun& run) {
  for (auto& event : events_) {
    if (auto* written = std::get_if<Written>(&event)) {
      Status status;
      if (written->setAside) {
        status = run.files.WriteRemade(written->fileName, written->size, std::move(written->setAside));
      } else if (written->again) {
        const std::span<const std::byte> pieces[] = {written->bytes};
        status = run.files.Write(written->fileName, pieces, std::move(written->again));
      } else {
        status = run.files.Write(written->fileName, std::move(written->bytes));
      }
      if (!status) return false;
      written->bytes = {};
    } else if (auto* told = std::get_if<Told>(&event)) {
      switch (told->what) {
        case Told::What::InflateFailed:
          run.log.InflateFailed({told->name, told->where, told->kind, told->chunkCount, told->faults});
          break;
        case Told::What::NotFound: run.log.NotFound(told->kind, told->name); break;
        case Told::What::Unreadable: run.log.Unreadable(told->kind, told->name); break;
      }
    } else {
      ApplyTextureUse(std::get<TextureUse>(event), run);
    }
  }
  events_.clear();
  return true;
}

}  // namespace kn
