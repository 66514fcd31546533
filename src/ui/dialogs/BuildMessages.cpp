#include "ui/dialogs/BuildMessages.h"

#include <array>

#include "package/BuildHak.h"

namespace kn {

namespace {

// value / 10 as "x.y".
std::string Tenths(std::uintmax_t tenths) {
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string Resources(std::size_t count) {
  return CountText(count) + (count == 1 ? " resource" : " resources");
}

}  // namespace

std::string ByteSizeText(std::uintmax_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  static constexpr std::array<const char*, 4> kUnits{" KiB", " MiB", " GiB", " TiB"};
  std::uintmax_t unit = 1024;
  std::size_t i = 0;
  // The unit whose value stays below 1024 once rounded to tenths.
  while (i + 1 < kUnits.size() && (bytes * 10 + unit / 2) / unit >= 10240) {
    unit *= 1024;
    ++i;
  }
  return Tenths((bytes * 10 + unit / 2) / unit) + kUnits[i];
}

std::string CountText(std::uintmax_t count) {
  std::string digits = std::to_string(count);
  for (std::size_t at = digits.size(); at > 3;) {
    at -= 3;
    digits.insert(at, " ");
  }
  return digits;
}

std::string HakWrittenLine(const BuildOutcome& outcome, std::chrono::milliseconds took) {
  if (!outcome.written) return {};
  const auto tenths = static_cast<std::uintmax_t>((took.count() + 50) / 100);
  return "Wrote " + outcome.hakPath.filename().string() + " \u2014 " + ByteSizeText(outcome.hakSize) + ", " +
         Resources(outcome.resourceCount) + ", " + Tenths(tenths) + " s";
}

std::string HakWrittenText(const BuildOutcome& outcome) {
  if (!outcome.written) return {};
  std::string text = "Wrote " + outcome.hakPath.string() + " (" + ByteSizeText(outcome.hakSize) + ", " +
                     Resources(outcome.resourceCount) + ").";
  if (!outcome.problems.Empty()) text += "\n" + outcome.problems.Summary();
  for (const std::string& warning : outcome.warnings) text += "\n" + warning;
  if (!outcome.checked.empty()) text += "\n" + outcome.checked;
  return text;
}

}  // namespace kn
