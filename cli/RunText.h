#pragma once
// The text of a repeated run (--count): what it will do, one line per
// attempt as it ends, and at the end the statistics per step, the failures
// by cause and each diagnosis that came up. UTF-8 with "\n" line ends.
#include <chrono>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/Report.h"
#include "cli/RunStatistics.h"

namespace velmor::cli {

class RunText {
 public:
  explicit RunText(Language language) : language_(language) {}

  // What the run will do, said once before the attempts.
  std::string RunHeader(const Route& route, const DiagnosisContext& context, int count,
                        std::chrono::milliseconds interval) const;
  // One line for an attempt that has ended.
  std::string AttemptLine(const AttemptReport& report, int index, int count) const;
  // The statistics at the end (or at an interrupt), then each diagnosis
  // that came up, once, with the attempts it stands for.
  std::string RunSummaryText(const std::vector<AttemptReport>& reports, const RunSummary& run) const;

 private:
  std::string Millis(Micros time) const;
  Language language_;
};

}  // namespace velmor::cli
