#pragma once
// The files of one HAK build until the HAK is written, each kept where it
// costs least, so that the HAK's bytes are written once.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSink.h"
#include "platform/Files.h"
#include "platform/Result.h"
#include "platform/StagedFiles.h"

namespace kn {

// A file whose bytes can be made again (a texture from its archive entry) is
// kept as the way to make it; any other file is kept in memory while the
// files in memory stay within keptBytes, and beyond that staged in a scratch
// file without a name in folder (made when first needed), as StagedFiles
// does. The last write of a name wins. The HAK is written in one pass from
// where each file is kept: header, index, then the data of the files in the
// order of their names, as PackHak lays it out, so the bytes are the same.
// The first failure is kept: every later write fails with it.
class HakContents final : public FileSink {
public:
  static constexpr std::size_t kDefaultKeptBytes = std::size_t{24} << 20;

  explicit HakContents(std::filesystem::path folder, std::size_t keptBytes = kDefaultKeptBytes,
                       FileCalls& calls = SystemFileCalls());

  using FileSink::Write;
  Status Write(std::string_view fileName, std::span<const std::span<const std::byte>> pieces) override;
  Status Write(std::string_view fileName, std::span<const std::span<const std::byte>> pieces,
               std::shared_ptr<const Remake> again) override;
  Status WriteRemade(std::string_view fileName, std::uint64_t size, std::shared_ptr<const Remake> again) override;
  Status Write(std::string_view fileName, std::vector<std::byte>&& bytes) override;
  const Status& Health() const override { return health_; }

  bool Holds(std::string_view fileName) const { return files_.find(fileName) != files_.end(); }
  // The names, sorted byte by byte.
  std::vector<std::string_view> Names() const;
  // The whole of fileName as text; a failure to read it back is kept.
  Result<std::string> Text(std::string_view fileName);

  // Writes the HAK of the files to fd from its start, through calls. Files
  // made again are made on up to `threads` threads, ahead of their turn;
  // every write is made from the calling thread in the order of the HAK.
  // Once. The bytes kept in memory are let go as they are written.
  // Fails, with the reason, when the store has failed before, a file cannot
  // be read back or made again, the HAK would pass 4 GiB, a write fails or
  // stop is requested (then with the reason "cancelled"); fd then holds an
  // incomplete HAK.
  Status WriteHak(int fd, FileCalls& calls, unsigned threads, const std::stop_token& stop = {});
  // Lets every file go, with the scratch file (once the HAK is written).
  void Release();

private:
  struct File {
    std::uint64_t size = 0;
    std::vector<std::byte> bytes;          // kept in memory
    bool staged = false;                   // in the scratch file
    std::shared_ptr<const Remake> again;  // made again
  };
  Status Fail(std::string_view fileName, const Error& error);
  Status Put(std::string_view fileName, File file);
  // Keeps bytes in memory when they fit, else stages pieces (the same bytes).
  Status Keep(std::string_view fileName, std::span<const std::span<const std::byte>> pieces,
              std::vector<std::byte>* bytes);
  Status Fill(std::string_view fileName, const File& file, std::span<std::byte> into);

  std::filesystem::path folder_;
  std::size_t keptBytes_;
  FileCalls* calls_;
  std::size_t inMemory_ = 0;
  std::optional<StagedFiles> staged_;
  std::map<std::string, File, std::less<>> files_;
  Status health_;
};

}  // namespace kn
