#include "package/BuiltHakCheck.h"

#include <algorithm>
#include <span>

#include "check/HakCheck.h"
#include "package/BuildHak.h"

namespace kn {

namespace {

void Take(BuildOutcome& outcome, const Result<CheckReport>& report) {
  if (!report) {
    outcome.problems.Add(BuildProblems::Kind::CheckError, "the HAK cannot be read back: " + report.error().reason);
    return;
  }
  std::size_t errors = 0, warnings = 0;
  auto listed = [](std::span<const std::string_view> rules, const std::string& rule) {
    return std::find(rules.begin(), rules.end(), rule) != rules.end();
  };
  for (const Finding& finding : report->findings) {
    if (finding.severity == Severity::Error && !listed(kRulesTheBuildDoesNotCount, finding.rule)) {
      ++errors;
      if (!listed(kRulesTheBuildCountsItself, finding.rule))
        outcome.problems.Add(BuildProblems::Kind::CheckError, finding.rule + " " + finding.resource);
    } else if (finding.severity != Severity::Note) {
      ++warnings;
    }
  }
  outcome.checked = "Checked: " + std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") +
                    std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings") +
                    " \u2014 run kn-hak-check for details";
}

}  // namespace

void CheckBuiltHak(BuildOutcome& outcome, int fd, const std::filesystem::path& hakPath, unsigned threads) {
  if (fd < 0) {
    Take(outcome, Error{"cannot open it again", hakPath.string(), {}});
    return;
  }
  CheckOptions options;
  options.threads = threads;
  Take(outcome, CheckHakAt(fd, hakPath, options));
}

}  // namespace kn
