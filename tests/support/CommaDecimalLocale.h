#pragma once

#include <clocale>
#include <cstdlib>
#include <locale>
#include <optional>
#include <string>

#include "support/TempFolder.h"
#include "support/TextLines.h"

namespace kn::test {

// Gives the process a German number format for the life of the object, as a
// desktop session in that language does: the C library's locale becomes
// de_DE.UTF-8 (decimal comma, what printf and strtod follow) and the C++
// global locale (what streams follow) gets the same decimal comma and '.'
// between groups of three digits. "C" comes back afterwards. When the machine
// lacks de_DE.UTF-8 it is compiled with localedef into a private folder that
// LOCPATH then names. Check Active() first and skip the test with Problem()
// when the locale cannot be had.
class CommaDecimalLocale {
public:
  static constexpr const char* kName = "de_DE.UTF-8";

  CommaDecimalLocale() {
    bool set = std::setlocale(LC_ALL, kName) != nullptr;
    if (!set && folder_) {
      const std::string command = "localedef -i de_DE -f UTF-8 " + ShellQuoted((folder_ / kName).string()) +
                                  " > /dev/null 2>&1";
      [[maybe_unused]] const int status = std::system(command.c_str());  // warnings still give a locale
      if (const char* old = std::getenv("LOCPATH")) oldLocPath_ = old;
      ::setenv("LOCPATH", folder_.Path().c_str(), 1);
      setLocPath_ = true;
      set = std::setlocale(LC_ALL, kName) != nullptr;
    }
    if (!set) {
      problem_ = std::string(kName) + " is not installed and localedef could not make it";
      return;
    }
    active_ = true;
    // A facet of our own: a named C++ locale would load the files again through
    // newlocale, which keeps a copy of LOCPATH it never frees.
    std::locale::global(std::locale(std::locale::classic(), new GermanNumbers));
    if (std::localeconv()->decimal_point != std::string(",")) problem_ = std::string(kName) + " has no decimal comma here";
  }
  ~CommaDecimalLocale() {
    if (active_) {
      std::setlocale(LC_ALL, "C");
      std::locale::global(std::locale::classic());
    }
    if (oldLocPath_) ::setenv("LOCPATH", oldLocPath_->c_str(), 1);
    else if (setLocPath_) ::unsetenv("LOCPATH");
  }
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

  bool Active() const { return active_ && problem_.empty(); }
  const std::string& Problem() const { return problem_; }

private:
  struct GermanNumbers : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };

  TempFolder folder_{"locale"};
  std::optional<std::string> oldLocPath_;
  bool setLocPath_ = false;
  bool active_ = false;
  std::string problem_;
};

}  // namespace kn::test
