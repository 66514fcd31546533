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
