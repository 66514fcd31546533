#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/Files.h"

namespace kn::test {

// A fresh private folder made by MakePrivateTempFolder with the given prefix,
// removed with everything in it when the object goes. Test whether it was made
// with ASSERT_TRUE(folder) before using it: when it could not be made, Path()
// is empty. It stands for its path wherever a path is taken.
class TempFolder {
public:
  explicit TempFolder(std::string_view prefix) {
    if (auto made = MakePrivateTempFolder(prefix)) path_ = std::move(*made);
  }
  ~TempFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  explicit operator bool() const { return !path_.empty(); }
  const std::filesystem::path& Path() const { return path_; }
  operator const std::filesystem::path&() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

}  // namespace kn::test
