/*
 * Builds the CheckDescription every output renders: a table gives each Verdict its JSON name and
 * exit code, Describe for one report decides what the window shows and which step failed, and
 * Describe for the run picks one verdict and the attempt that speaks for it. Descriptions hold
 * references and pointers into the reports, the system proxy, the server context and the run
 * summary, so those must outlive the CheckDescription.
 */
#include "cli/Report.h"

#include <utility>

#include "cli/EnumTable.h"
#include "cli/Vocabulary.h"
#include "data/CheckTexts.h"

namespace velmor::cli {

namespace {

struct VerdictRow {
  std::string_view name;
  int exitCode;
};

constexpr EnumRow<Verdict, VerdictRow> kVerdicts[] = {
    {Verdict::ok, {"ok", kExitOk}},
    // The system's way got through: the check succeeded.
    {Verdict::warning, {"warning", kExitOk}},
    {Verdict::failed, {"failed", kExitFailed}},
    {Verdict::settings_rejected, {"settings_rejected", kExitSettingsRejected}},
    {Verdict::interrupted, {"interrupted", kExitFailed}},
};
static_assert(CoversEnum(kVerdicts, kLastVerdict));

// The fallback row: a verdict missing from the table reads as "failed" with exit code 1.
constexpr VerdictRow kUnknownVerdict = {"failed", kExitFailed};

}  // namespace

std::string_view VerdictName(Verdict verdict) { return Lookup(kVerdicts, verdict, kUnknownVerdict).name; }

int ExitCodeOf(Verdict verdict) { return Lookup(kVerdicts, verdict, kUnknownVerdict).exitCode; }

AttemptDescription Describe(const AttemptReport& report) {
  const AttemptResult& a = report.result;
  WindowShows window;
  if (a.outcome == Outcome::settings_rejected) {
    // Settings rejected: no result line; the window shows the connection's own message.
    window = {true, Text(), a.settingsMessage};
  } else if (a.outcome == Outcome::success) {
    window = {false, Text(CheckTexts::SuccessResult()), CheckTexts::SuccessMessage()};
  } else {
    window = {false, Text(CheckTexts::FailureResult()), CheckTexts::FailureMessage()};
  }
  // A failed step is named only for a failed attempt with a failure and at least one step; the
  // last recorded step is taken as the one that failed.
  const bool failedAtAStep = a.outcome == Outcome::failed && a.failure && !a.steps.empty();
  return {report, OutcomeName(a.outcome), failedAtAStep ? &a.steps.back() : nullptr, std::move(window),
          CodeName(report.diagnosis.code)};
}

CheckDescription Describe(const std::vector<AttemptReport>& reports, const std::optional<SystemProxy>& systemProxy,
                          const DiagnosisContext& server, const RunSummary* run) {
  CheckDescription check{server, systemProxy, {}, Verdict::ok, kExitOk, std::nullopt, {}, {}, false, run};
  // Entry by entry only without a run summary and when the system's proxy named more than one
  // candidate.
  check.entryByEntry = run == nullptr && systemProxy && systemProxy->state == SystemProxy::State::proxy &&
                       systemProxy->candidates.size() > 1;
  std::optional<std::size_t> rejected;
  std::optional<std::size_t> failed;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const AttemptReport& r = reports[i];
    check.attempts.push_back(Describe(r));
    if (r.result.outcome == Outcome::success) continue;
    // Checked before the outcome, so a superseded attempt counts as a dead entry even when the
    // settings were rejected.
    if (r.superseded) {
      check.deadEntries.push_back(i);
    } else if (r.result.outcome == Outcome::settings_rejected) {
      if (!rejected) rejected = i;
    } else if (!failed) {
      failed = i;
    }
  }
  const bool scriptFailed = systemProxy && systemProxy->state == SystemProxy::State::script_failed;
  // Priority: rejected settings, then a counting failure, then a broken script, then no attempts
  // (interrupted), then dead entries (warning, first dead entry speaks); otherwise ok. A broken
  // script with no attempts is failed, not interrupted.
  if (rejected) {
    check.verdict = Verdict::settings_rejected;
    check.speaker = rejected;
  } else if (failed) {
    check.verdict = Verdict::failed;
    check.speaker = failed;
  } else if (scriptFailed) {
    check.verdict = Verdict::failed;
  } else if (reports.empty()) {
    check.verdict = Verdict::interrupted;
  } else if (!check.deadEntries.empty()) {
    check.verdict = Verdict::warning;
    check.speaker = check.deadEntries.front();
  }
  check.exitCode = ExitCodeOf(check.verdict);
  // A speaking attempt's diagnosis wins over the script failure; the script's code is used only
  // when no attempt speaks.
  if (scriptFailed && !check.speaker) {
    check.diagnosis = CodeName(DiagnosisCode::proxy_script_failed);
  } else {
    check.diagnosis = check.speaker ? check.attempts[*check.speaker].diagnosis : CodeName(DiagnosisCode::ok);
  }
  return check;
}

}  // namespace velmor::cli
