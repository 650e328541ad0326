/*
 * Formats the text of a repeated run in three pieces that are printed at different times: a header
 * before the first attempt, one line as each attempt ends, and a summary after the last attempt or
 * an interrupt. The header extends TextReport's single-attempt header. The attempt line reads
 * per-step times through Durations, so it follows the same step rules as the statistics. Times are
 * milliseconds with three decimals through Millis, and each piece ends in a newline.
 */
#include "cli/RunText.h"

#include <algorithm>

#include "cli/JsonWriter.h"
#include "cli/TextReport.h"
#include "cli/Vocabulary.h"
#include "cli/Wording.h"
#include "common/Seconds.h"

namespace velmor::cli {

namespace {

std::string U8(TextView text) { return ToUtf8(text); }

}  // namespace

std::string RunText::Millis(Micros time) const {
  std::string text = DecimalText(time.count(), 3);
  // Hungarian writes the decimal mark as a comma, so every '.' of the number is swapped.
  if (language_ == Language::hu) std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

std::string RunText::RunHeader(const Route& route, const DiagnosisContext& c, int count,
                                  std::chrono::milliseconds interval) const {
  // Index 1 of count 1 keeps Header from adding its "(i/n) " prefix. pop_back drops the newline
  // that Header always ends with, so the run's clauses continue the same line.
  std::string line = TextReport(language_).Header(route, c, 1, 1);
  line.pop_back();
  line += Fill(Pick(language_, {", {count} attempts, {interval} s apart", ", {count} kísérlet, {interval} másodpercenként"}),
               {{"count", std::to_string(count)}, {"interval", SecondsText(interval)}});
  // A deadline of zero means no limit, so the clause is added only for a positive one.
  if (c.deadline.count() > 0) {
    line += Fill(Pick(language_, {", each within {deadline} s", ", mindegyik legfeljebb {deadline} másodperc"}),
                 {{"deadline", SecondsText(c.deadline)}});
  }
  return line + "\n";
}

std::string RunText::AttemptLine(const AttemptReport& report, int index, int count) const {
  const Language l = language_;
  const AttemptResult& a = report.result;
  std::string line = "(" + std::to_string(index) + "/" + std::to_string(count) + ") ";
  // A rejected attempt has no steps or timing to show, so its line ends with the one-lined
  // settings message.
  if (a.outcome == Outcome::settings_rejected) {
    std::string message = OneLine(U8(report.result.settingsMessage));
    return line + In(l, {"settings rejected: ", "a beállítások elutasítva: "}) + message + "\n";
  }
  if (a.outcome == Outcome::success) {
    line += Fill(Pick(l, {"ok in {ms} ms", "sikeres, {ms} ms"}), {{"ms", Millis(a.duration)}});
  } else {
    const db::ConnectFailure empty;
    // A failed attempt may carry no failure. A default-constructed one is used instead, so stage,
    // cause and code can still be filled.
    const db::ConnectFailure& f = a.failure ? *a.failure : empty;
    line += Fill(Pick(l, {"FAILED after {ms} ms at {step}: {cause} ({code})",
                          "SIKERTELEN {ms} ms után, lépés: {step}: {cause} ({code})"}),
                 {{"ms", Millis(a.duration)},
                  {"step", std::string(StageLabel(f.stage, l))},
                  {"cause", CauseWords(f, LimitSeconds(f, report.context), report.context.deadline, l)},
                  {"code", std::string(CodeName(report.diagnosis.code))}});
  }
  // The steps it finished, each on its own time.
  const StepDurations d = Durations(a);
  std::string steps;
  // The bound i + 1 < kTimedSteps skips the last step, attempt, whose time is already the "ok in"
  // or "FAILED after" figure. Durations stops at the first step that is not ok, so a failed
  // attempt lists only the steps before it. For example, steps ending at 3000 and 10000 µs show as
  // 3.000 and 7.000.
  for (std::size_t i = 0; i + 1 < kTimedSteps; ++i) {
    if (!d[i]) continue;
    steps += (steps.empty() ? "" : ", ") + std::string(TimedStepName(static_cast<TimedStep>(i))) + " " + Millis(*d[i]);
  }
  if (!steps.empty()) line += " [" + steps + " ms]";
  return line + "\n";
}

std::string RunText::RunSummaryText(const std::vector<AttemptReport>& reports, const RunSummary& run) const {
  const Language l = language_;
  std::string out = "\n";
  if (run.interrupted) out += In(l, {"Interrupted.\n", "Megszakítva.\n"});
  // "failed" is attempts minus succeeded, so settings rejections count among the failures.
  out += Fill(Pick(l, {"{attempts} attempts: {ok} succeeded, {failed} failed\n",
                       "{attempts} kísérlet: {ok} sikeres, {failed} sikertelen\n"}),
              {{"attempts", std::to_string(run.attempts)},
               {"ok", std::to_string(run.succeeded)},
               {"failed", std::to_string(run.Failed())}});
  // Pads to a width in columns, counting each byte that is not a UTF-8 continuation byte
  // (10xxxxxx) as one column. "medián" is 7 bytes but 6 columns, so at width 11 it gets 5 spaces.
  // Text wider than the width gets no fill and is not cut.
  const auto pad = [](std::string text, std::size_t width, bool right) {
    // Width in characters: UTF-8 continuation bytes take no column.
    std::size_t columns = 0;
    for (char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    const std::string fill(columns < width ? width - columns : 0, ' ');
    return right ? fill + text : text + fill;
  };
  bool any = false;
  // The table header is printed only when some step has statistics; with none, only the counts
  // line and the failures remain.
  for (const auto& s : run.steps) any = any || s.has_value();
  if (any) {
    out += pad(In(l, {"Step (ms)", "Lépés (ms)"}), 22, false) + pad("n", 5, true) + pad("min", 11, true) +
           pad(In(l, {"median", "medián"}), 11, true) + pad("p95", 11, true) + pad("max", 11, true) + "\n";
  }
  for (std::size_t i = 0; i < kTimedSteps; ++i) {
    if (!run.steps[i]) continue;
    const StepStatistics& s = *run.steps[i];
    out += pad(std::string(TimedStepLabel(static_cast<TimedStep>(i), l)), 22, false) + pad(std::to_string(s.count), 5, true) +
           pad(Millis(s.min), 11, true) + pad(Millis(s.median), 11, true) + pad(Millis(s.p95), 11, true) +
           pad(Millis(s.max), 11, true) + "\n";
  }
  if (!run.failures.empty()) {
    out += In(l, {"Failures by cause:", "Hibák okonként:"});
    for (const FailureCount& f : run.failures) {
      out += " " + std::string(FailureName(f.cause)) + " " + std::to_string(f.count);
      // A comma follows every entry but the last, found by comparing addresses within the vector.
      if (&f != &run.failures.back()) out += ",";
    }
    out += "\n";
  }
  // Each diagnosis once, in the order it first came up.
  std::vector<DiagnosisCode> said;
  for (const AttemptReport& r : reports) {
    const DiagnosisCode code = r.diagnosis.code;
    // Codes already said are skipped, so each non-ok diagnosis appears once, with the summary and
    // rule of the first report that had it. A second pass over all reports counts how many times
    // it occurred.
    if (code == DiagnosisCode::ok || std::find(said.begin(), said.end(), code) != said.end()) continue;
    said.push_back(code);
    std::size_t times = 0;
    for (const AttemptReport& other : reports) times += other.diagnosis.code == code;
    out += "\n" + In(l, {"Diagnosis (", "Diagnózis ("}) + std::string(CodeName(code)) + ", " + std::to_string(times) +
           "x): " + U8(r.diagnosis.summary) + "\n";
    out += In(l, {"Rule to ask for: ", "Kérendő szabály: "}) + U8(r.diagnosis.rule) + "\n";
  }
  // When no report had a non-ok code, the first report's summary is shown once, labelled ok.
  if (said.empty() && !reports.empty()) {
    out += "\n" + In(l, {"Diagnosis (ok): ", "Diagnózis (ok): "}) + U8(reports.front().diagnosis.summary) + "\n";
  }
  return out;
}

}  // namespace velmor::cli
