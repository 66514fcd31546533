#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/TempFolder.h"
#include "support/TextLines.h"

namespace kn::test {

// Makes de_DE.UTF-8 (decimal comma, thousands grouped with '.') the locale of
// the process, of C and of C++ alike, for the life of the object, as a desktop
// session in that language does; "C" comes back afterwards. When the machine
// lacks the locale it is compiled with localedef into a private folder that
// LOCPATH then names. Check Active() first and skip the test with Problem()
// when the locale cannot be had.
class CommaDecimalLocale {
public:
  static constexpr const char* kName = "de_DE.UTF-8";

  CommaDecimalLocale() {
    std::optional<std::locale> locale = Load();
    if (!locale && folder_) {
      const std::string command = "localedef -i de_DE -f UTF-8 " + ShellQuoted((folder_ / kName).string()) +
                                  " > /dev/null 2>&1";
      [[maybe_unused]] const int status = std::system(command.c_str());  // warnings still give a locale
      if (const char* old = std::getenv("LOCPATH")) oldLocPath_ = old;
      ::setenv("LOCPATH", folder_.Path().c_str(), 1);
      setLocPath_ = true;
      locale = Load();
    }
    if (!locale) {
      problem_ = std::string(kName) + " is not installed and localedef could not make it";
      return;
    }
    std::locale::global(*locale);  // a named locale: this sets the C library's locale too
    active_ = true;
    if (std::localeconv()->decimal_point != std::string(",") ||
        std::use_facet<std::numpunct<char>>(std::locale()).decimal_point() != ',') {
      problem_ = std::string(kName) + " does not use a decimal comma here";
    }
  }
  ~CommaDecimalLocale() {
    if (active_) std::locale::global(std::locale::classic());
    if (oldLocPath_) ::setenv("LOCPATH", oldLocPath_->c_str(), 1);
    else if (setLocPath_) ::unsetenv("LOCPATH");
  }
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

  bool Active() const { return active_ && problem_.empty(); }
  const std::string& Problem() const { return problem_; }

private:
  static std::optional<std::locale> Load() {
    try {
      return std::locale(kName);
    } catch (const std::runtime_error&) {
      return std::nullopt;
    }
  }

  TempFolder folder_{"locale"};
  std::optional<std::string> oldLocPath_;
  bool setLocPath_ = false;
  bool active_ = false;
  std::string problem_;
};

}  // namespace kn::test
