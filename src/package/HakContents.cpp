#include "package/HakContents.h"

#include <limits.h>

#include <algorithm>
#include <utility>

#include "package/HakWriter.h"
#include "platform/InOrder.h"

namespace kn {

namespace {

// Whether fileName could be created as a file of its own in a folder: one
// path component, not "." or "..", within the usual name limit.
bool IsPlainFileName(std::string_view fileName) {
  return !fileName.empty() && fileName.size() <= NAME_MAX && fileName != "." && fileName != ".." &&
         fileName.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::uint64_t SizeOf(std::span<const std::span<const std::byte>> pieces) {
  std::uint64_t size = 0;
  for (std::span<const std::byte> piece : pieces) size += piece.size();
  return size;
}

// What the files made again ahead of their turn may hold.
constexpr std::size_t kRemadeAhead = std::size_t{8} << 20;

// The piece a staged file is copied in.
constexpr std::size_t kPiece = std::size_t{1} << 18;

}  // namespace

HakContents::HakContents(std::filesystem::path folder, std::size_t keptBytes, FileCalls& calls)
    : folder_(std::move(folder)), keptBytes_(keptBytes), calls_(&calls) {}

Status HakContents::Fail(std::string_view fileName, const Error& error) {
  if (health_) health_ = Error{error.reason, std::string(fileName), {}};
  return health_;
}

Status HakContents::Put(std::string_view fileName, File file) {
  auto it = files_.find(fileName);
  if (it != files_.end()) {
    inMemory_ -= it->second.bytes.size();
    it->second = std::move(file);
  } else {
    files_.emplace(std::string(fileName), std::move(file));
  }
  return {};
}

Status HakContents::Keep(std::string_view fileName, std::span<const std::span<const std::byte>> pieces,
                         std::vector<std::byte>* bytes) {
  if (!health_) return health_;
  if (!IsPlainFileName(fileName)) return Fail(fileName, Error{"not a plain file name", {}, {}});
  File file;
  file.size = SizeOf(pieces);
  const std::size_t replaced = [&]() -> std::size_t {
    auto it = files_.find(fileName);
    return it == files_.end() ? 0 : it->second.bytes.size();
  }();
  if (inMemory_ - replaced + file.size <= keptBytes_) {
    if (bytes) {
      file.bytes = std::move(*bytes);
    } else {
      file.bytes.reserve(static_cast<std::size_t>(file.size));
      for (std::span<const std::byte> piece : pieces) file.bytes.insert(file.bytes.end(), piece.begin(), piece.end());
    }
    inMemory_ += file.bytes.size();
  } else {
    if (!staged_) {
      Result<StagedFiles> made = StagedFiles::Create(folder_, *calls_);
      if (!made) return health_ = made.error();
      staged_.emplace(std::move(*made));
    }
    if (Status written = staged_->Write(fileName, pieces); !written) return health_ = written;
    file.staged = true;
  }
  return Put(fileName, std::move(file));
}

Status HakContents::Write(std::string_view fileName, std::span<const std::span<const std::byte>> pieces) {
  return Keep(fileName, pieces, nullptr);
}

Status HakContents::Write(std::string_view fileName, std::vector<std::byte>&& bytes) {
  const std::span<const std::byte> pieces[] = {bytes};
  return Keep(fileName, pieces, &bytes);
}

Status HakContents::Write(std::string_view fileName, std::span<const std::span<const std::byte>> pieces,
                          std::shared_ptr<const Remake> again) {
  if (!again) return Write(fileName, pieces);
  return WriteRemade(fileName, SizeOf(pieces), std::move(again));
}

Status HakContents::WriteRemade(std::string_view fileName, std::uint64_t size, std::shared_ptr<const Remake> again) {
  if (!health_) return health_;
  if (!IsPlainFileName(fileName)) return Fail(fileName, Error{"not a plain file name", {}, {}});
  File file;
  file.size = size;
  file.again = std::move(again);
  return Put(fileName, std::move(file));
}

std::vector<std::string_view> HakContents::Names() const {
  std::vector<std::string_view> names;
  names.reserve(files_.size());
  for (const auto& [name, file] : files_) names.push_back(name);
  return names;
}

Status HakContents::Fill(std::string_view fileName, const File& file, std::span<std::byte> into) {
  if (file.staged) return staged_->Read(fileName, 0, into);
  if (file.again) {
    Result<RemadeBytes> made = file.again->Make();
    if (!made) return Error{made.error().Text(), std::string(fileName), {}};
    if (made->Size() != into.size()) return Error{"made again in another size", std::string(fileName), {}};
    for (std::span<const std::byte> piece : made->pieces) {
      std::copy(piece.begin(), piece.end(), into.begin());
      into = into.subspan(piece.size());
    }
    return {};
  }
  std::copy(file.bytes.begin(), file.bytes.end(), into.begin());
  return {};
}

Result<std::string> HakContents::Text(std::string_view fileName) {
  if (!health_) return health_.error();
  auto it = files_.find(fileName);
  if (it == files_.end()) return Fail(fileName, Error{"not kept", {}, {}}).error();
  std::string text(static_cast<std::size_t>(it->second.size), '\0');
  if (Status filled = Fill(fileName, it->second, std::as_writable_bytes(std::span(text.data(), text.size())));
      !filled) {
    if (health_) health_ = filled;
    return filled.error();
  }
  return text;
}

Status HakContents::WriteHak(int fd, FileCalls& calls, unsigned threads, const std::stop_token& stop) {
  if (!health_) return health_;
  std::vector<HakFileEntry> packed;
  std::vector<File*> kept;
  for (auto& [name, file] : files_) {
    if (auto entry = HakFileOf(name, file.size)) {
      packed.push_back(std::move(*entry));
      kept.push_back(&file);
    }
  }
  Result<std::vector<std::byte>> head = HakHead(packed);
  if (!head) return head.error();
  auto writeAt = [&](std::uint64_t offset, std::span<const std::byte> bytes) {
    const std::span<const std::byte> pieces[] = {bytes};
    return WriteAllAt(calls, fd, offset, pieces);
  };
  if (Status written = writeAt(0, *head); !written) return written;
  std::uint64_t position = head->size();
  head = std::vector<std::byte>();

  // The files made again are made ahead on the pool, in their order; the
  // rest are written straight from where they are kept, in between.
  std::vector<std::size_t> remade;
  for (std::size_t i = 0; i < packed.size(); ++i)
    if (kept[i]->again) remade.push_back(i);
  struct Made {
    std::optional<Result<RemadeBytes>> bytes;
  };
  Status failure;
  std::vector<std::byte> piece;
  std::size_t next = 0;  // the next file to write
  // The bytes of small files go out together, gathered up to kPiece and
  // written at once; what comes in order after them is written as it comes.
  std::vector<std::byte> gathered;
  std::uint64_t gatheredAt = 0;
  auto flush = [&]() -> Status {
    if (gathered.empty()) return {};
    Status written = writeAt(gatheredAt, gathered);
    gathered.clear();
    return written;
  };
  auto put = [&](std::uint64_t offset, std::span<const std::byte> bytes) -> Status {
    if (gathered.size() + bytes.size() > kPiece || (!gathered.empty() && offset != gatheredAt + gathered.size()))
      if (Status written = flush(); !written) return written;
    if (bytes.size() >= kPiece) return writeAt(offset, bytes);
    if (gathered.empty()) gatheredAt = offset;
    gathered.insert(gathered.end(), bytes.begin(), bytes.end());
    return {};
  };
  auto writeFile = [&](std::size_t i, Made* made) {
    File& file = *kept[i];
    const std::string_view name = packed[i].fileName;
    Status written;
    if (made) {
      Result<RemadeBytes>& bytes = *made->bytes;
      if (!bytes)
        written = Error{bytes.error().Text(), std::string(name), {}};
      else if (bytes->Size() != file.size)
        written = Error{"made again in another size", std::string(name), {}};
      else
        for (std::uint64_t done = 0; std::span<const std::byte> part : bytes->pieces) {
          if (written) written = put(position + done, part);
          done += part.size();
        }
    } else if (file.staged) {
      for (std::uint64_t done = 0; done < file.size && written;) {
        piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(file.size - done, kPiece)));
        written = staged_->Read(name, done, piece);
        if (written) written = put(position + done, piece);
        done += piece.size();
      }
    } else {
      written = put(position, file.bytes);
      // Written (or gathered): its bytes are not wanted again.
      file.bytes = std::vector<std::byte>();
    }
    position += file.size;
    if (!written) failure = written;
    return bool(written);
  };
  auto writeUpTo = [&](std::size_t end) {
    for (; next < end; ++next)
      if (!writeFile(next, nullptr)) return false;
    return true;
  };
  bool whole = MakeInOrder<Made>(
      remade.size(), threads, stop,
      [&](std::size_t j) {
        return Made{kept[remade[j]]->again->Make()};
      },
      [&](std::size_t j, Made made) {
        if (!writeUpTo(remade[j])) return false;
        ++next;
        return writeFile(remade[j], &made);
      },
      threads, kRemadeAhead, [](const Made& made) { return made.bytes && *made.bytes ? (*made.bytes)->Size() : 0; });
  // A stop requested now (or before, when nothing was made again) still
  // leaves the HAK incomplete: it is a cancel, not a written HAK.
  if (whole && failure) whole = !stop.stop_requested() && writeUpTo(packed.size());
  if (whole && failure)
    if (Status written = flush(); !written) failure = written;
  if (!failure) return failure;
  if (!whole) return Error{"cancelled", {}, {}};
  return {};
}

void HakContents::Release() {
  files_.clear();
  staged_.reset();
  inMemory_ = 0;
}

}  // namespace kn
