#pragma once
// Packs the build's staged files into a HAK: an ERF archive of type "HAK ", version "V1.0".

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>
#include <string_view>

#include "package/HakFormat.h"
#include "platform/Files.h"
#include "platform/Result.h"

namespace kn {

class StagedFiles;

// The text of the HAK's one localized string.
inline constexpr std::string_view kHakDescription = "Kestrel-NWN\nhttps://kestrel-nwn.invalid/\n";

// The resource type of a file name, from the three characters after its first
// dot (the table of HakFormat.h); none for any other extension.
std::optional<std::uint16_t> HakResourceType(std::string_view fileName);

// A file as the HAK holds it: its resource's name and type, and its size.
struct HakFileEntry {
  std::string_view fileName;
  std::string resRef;
  std::uint16_t type = 0;
  std::uint64_t size = 0;
};

// The file packed for fileName: none for names starting with '.' and
// extensions outside the table. A resource's name is its file name up to the
// first dot, at most 16 characters.
std::optional<HakFileEntry> HakFileOf(std::string_view fileName, std::uint64_t size);

// The HAK's bytes before its data: the header, the description, the key list
// and the resource list of the files in the order given, their data to
// follow back to back in that order. Fails when the HAK would pass 4 GiB.
Result<std::vector<std::byte>> HakHead(std::span<const HakFileEntry> files);

// Writes the HAK of the staged files, each as last written, to fd from its
// start through calls. Files are packed in the order of their names (byte by
// byte), so that a build is reproducible; names starting with '.' and
// extensions outside the table are left out. A resource's name is its file
// name up to the first dot, at most 16 characters. Fails, with the reason,
// when the store has failed before or fails while its files are read back,
// the HAK would pass 4 GiB, or a write fails; fd then holds an incomplete HAK.
Status PackHak(StagedFiles& files, int fd, FileCalls& calls = SystemFileCalls());

}  // namespace kn
