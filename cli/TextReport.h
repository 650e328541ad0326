#pragma once
// The console check's text report: progress lines as the steps happen, the
// window's verdict texts, the diagnosis, and what the run as a whole comes
// to. Pure functions from the results to UTF-8 text with "\n" line ends.
#include <chrono>
#include <string>

#include "cli/CliOptions.h"
#include "cli/Report.h"

namespace velmor::cli {

class TextReport {
 public:
  explicit TextReport(Language language) : language_(language) {}

  // "Checking host:port (ip) directly" and the like; `index`/`count` number
  // the attempts when there are several.
  std::string Header(const Route& route, const DiagnosisContext& context, int index, int count) const;
  // One line for a step that succeeded; the failed step comes with Outcome.
  std::string Progress(const StepRecord& step, const Route& route, const DiagnosisContext& context) const;
  // The failed step's line (if any), the window's verdict texts, the diagnosis.
  std::string Outcome(const AttemptReport& report) const;
  // After the attempts of one run: which entry of the system's list got
  // through and the dead entries before it; with --both, which way works.
  std::string Conclusion(const CheckDescription& check) const;
  // The run ended by Ctrl+C with an attempt in progress.
  std::string Interrupted() const;
  std::string Usage(const UsageError& error) const;
  std::string Help() const;

 private:
  std::string Elapsed(std::chrono::milliseconds elapsed) const;
  // Milliseconds with three decimals, the language's decimal point.
  std::string Millis(std::chrono::microseconds time) const;
  Language language_;
};

}  // namespace velmor::cli
