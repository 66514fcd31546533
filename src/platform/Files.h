#pragma once
// File helpers shared by every writer.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kn {

// A file under construction: a private temporary file beside its target,
// renamed over the target once complete and removed otherwise. The target
// itself is never opened, so a write that fails or is abandoned leaves a
// previous file as it was.
class PendingFile {
public:
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() { Discard(); }

  // False, with error set to the reason, when no file can be made in the target's folder.
  bool Create(const std::filesystem::path& target, std::string& error);
  const std::filesystem::path& Temp() const { return temp_; }
  // Flushes the finished file to disk and renames it over the target.
  bool Commit(std::string& error);
  void Discard();

private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
};

// Writes the bytes to a temporary file in the target's folder and renames it
// over the target, so that a failed write never destroys the previous file.
// On failure returns false and sets error to a text naming the file.
bool WriteFileAtomically(const std::filesystem::path& target, std::span<const std::byte> bytes,
                         std::string* error = nullptr);
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view text,
                         std::string* error = nullptr);

// Reads a whole file; none when it cannot be read.
std::optional<std::vector<std::byte>> ReadWholeFile(const std::filesystem::path& path);

// A fresh private folder (mode 0700) under $TMPDIR (default /tmp) named hakXXXXXX.
std::optional<std::filesystem::path> MakePrivateTempFolder(std::string_view prefix = "hak");

// The folder of the running executable.
std::filesystem::path ExecutableFolder();

}  // namespace kn
