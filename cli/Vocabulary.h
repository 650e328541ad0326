#pragma once
// The names and words of the check's enums, one table each: the stable name
// that the JSON, the plugin line and the metrics print, and the words of the
// text report and the diagnosis in both languages. Every output reads these,
// so a new stage or cause is written once.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "cli/CheckAttempt.h"
#include "cli/CliOptions.h"
#include "cli/RunStatistics.h"
#include "dbclient/ConnectFailure.h"

namespace velmor::cli {

// "name_lookup", as in the JSON.
std::string_view StageName(db::Stage stage);
// "Name lookup": a step's line of the report.
std::string_view StageLabel(db::Stage stage, Language language);
// "name lookup": the step inside a sentence.
std::string_view StageWords(db::Stage stage, Language language);

// "timed_out", as in the JSON.
std::string_view CauseName(db::Cause cause);
// Why a step failed, in words ("no answer within 15 s"); `limit` is the
// limit that ran for the stage, `deadline` the whole attempt's.
std::string CauseWords(const db::ConnectFailure& failure, long long limit, std::chrono::milliseconds deadline,
                       Language language);

// "success", as in the JSON.
std::string_view OutcomeName(Outcome outcome);
// A kind of failure: its cause, or "settings_rejected".
std::string_view FailureName(const std::optional<db::Cause>& cause);

// "name_lookup", "attempt": a timed step in the JSON and the metrics.
std::string_view TimedStepName(TimedStep step);
// "Name lookup", "Whole attempt": its row in the run's table.
std::string_view TimedStepLabel(TimedStep step, Language language);

}  // namespace velmor::cli
