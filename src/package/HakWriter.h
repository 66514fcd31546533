#pragma once
// Packs a folder into a HAK: an ERF archive of type "HAK ", version "V1.0".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace kn {

class ExportFolder;

// The text of the HAK's one localized string.
inline constexpr std::string_view kHakDescription = "Kestrel-NWN\nhttps://kestrel-nwn.invalid/\n";

inline constexpr std::uint32_t kHakHeaderSize = 160;
inline constexpr std::size_t kHakResRefSize = 16;

// The resource type of a file name, from the three characters after its first
// dot (tga 3, ini 7, mdl 2002, set 2013, wok 2016, 2da 2017, itp 2030); none
// for any other extension.
std::optional<std::uint16_t> HakResourceType(std::string_view fileName);

// Writes the HAK of every file in folder to out, which is positioned at the
// start of an empty output, and deletes each file once packed. Files are
// packed in the order of their names (byte by byte), so that a build is
// reproducible. Skipped, and left in the folder: names starting with '.',
// anything but regular files, and extensions outside the table. A file that
// cannot be read when its turn comes is packed as an empty resource, so the
// key list and the resource list stay aligned. A resource's name is its file
// name up to the first dot, at most 16 characters.
// False, with error set, when the folder cannot be listed, a file fails while
// being read, the HAK would pass 4 GiB or out fails; out is then incomplete.
bool PackHak(const std::filesystem::path& folder, std::ostream& out, std::string* error = nullptr);

// Writes to out exactly the HAK that PackHak would write for the same files
// written into a folder of real files: the files of a staged folder (see
// ExportFolder::Staged), each as last written, in the order of their names,
// with the same files skipped, their bytes copied from the scratch file a
// piece at a time. A folder that is not staged is packed by PackHak. False,
// with error set, when a staged file cannot be read back, the HAK would pass
// 4 GiB or out fails; out is then incomplete.
bool PackStaged(const ExportFolder& folder, std::ostream& out, std::string* error = nullptr);

}  // namespace kn
