/*
 * Turns a finished check and its run statistics into monitoring output. For Nagios it writes a
 * plugin result: a state code, a status line with performance data after "|", and the diagnosis
 * rule as long text. For Prometheus it writes the text exposition format. Both read the same
 * CheckDescription and RunSummary. Shared helpers decide which steps a run has, pull transfer and
 * hold figures out of the attempts' step records, and write every time as seconds through
 * DecimalText, so no floating point reaches the output.
 */
#include "cli/MonitorReport.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "cli/JsonWriter.h"
#include "cli/SystemProxyReport.h"
#include "cli/Vocabulary.h"
#include "cli/Wording.h"

namespace velmor::cli {

namespace {

// Seconds with microseconds, as both formats write them: "0.023417".
std::string Seconds(Micros time) { return DecimalText(time.count(), 6); }
// Milliseconds get three decimals: 1500 ms gives "1.500".
std::string Seconds(std::chrono::milliseconds time) { return DecimalText(time.count(), 3); }
// A threshold as short as it was likely given: "2.000", "0.000500".
std::string Threshold(Micros time) {
  // Whole milliseconds are written with three decimals, anything finer with six: 2000000 us gives
  // "2.000", 500 us gives "0.000500".
  return time.count() % 1000 == 0 ? Seconds(std::chrono::duration_cast<std::chrono::milliseconds>(time))
                                  : Seconds(time);
}

// The first attempt's route decides for the run; with no attempts the run counts as direct.
bool ViaProxy(const CheckDescription& check) {
  return !check.attempts.empty() && check.attempts.front().report.route.viaProxy;
}

// The steps a run has: the proxy's reply only through a proxy, the transfer
// and the hold only when asked for.
bool RunHas(TimedStep step, const CheckDescription& check) {
  switch (step) {
    case TimedStep::proxy_reply:
      return ViaProxy(check);
    case TimedStep::transfer:
      return check.server.transferBytes > 0;
    case TimedStep::hold:
      return check.server.hold.has_value();
    default:
      return true;
  }
}

// The transfers that got through, and of them the largest count of bytes
// and the slowest throughput: a run is as good as its worst transfer.
struct TransferFigures {
  std::size_t count = 0;
  std::uint64_t bytes = 0;
  std::uint64_t throughput = 0;
  Micros firstRow{0};  // the longest
};
// Looks only at transfer steps that succeeded. The first one sets the throughput, so the starting
// zero is never taken as the minimum. Rates of 5000 then 3000 leave 3000, while bytes and firstRow
// keep the largest values seen.
TransferFigures Transfers(const CheckDescription& check) {
  TransferFigures t;
  for (const AttemptDescription& d : check.attempts) {
    for (const StepRecord& s : d.report.result.steps) {
      if (!s.ok || s.event.stage != db::Stage::transfer) continue;
      const std::uint64_t rate = Throughput(s.event);
      t.throughput = t.count == 0 ? rate : std::min(t.throughput, rate);
      t.bytes = std::max(t.bytes, s.event.bytes);
      t.firstRow = std::max(t.firstRow, s.event.firstRow);
      ++t.count;
    }
  }
  return t;
}

// The holds that were asked for and how many the session survived.
struct HoldFigures {
  std::size_t asked = 0;
  std::size_t survived = 0;
};
// An attempt counts as asked only if it reached the idle time, either surviving it or being cut
// during it. Example: one survived, one cut in the hold and one failed at the login give asked 2,
// survived 1.
HoldFigures Holds(const CheckDescription& check) {
  HoldFigures h;
  for (const AttemptDescription& d : check.attempts) {
    const AttemptResult& a = d.report.result;
    bool survived = false;
    for (const StepRecord& s : a.steps) survived = survived || (s.ok && s.event.stage == db::Stage::hold);
    const bool cut = a.failure && a.failure->stage == db::Stage::hold;
    if (survived || cut) ++h.asked;
    if (survived) ++h.survived;
  }
  return h;
}

// Human text of a plugin line: one line, and no "|", which would begin the
// performance data.
std::string PluginText(std::string_view utf8) {
  // OneLine gives one line, and each "|" becomes "/".
  std::string text = OneLine(utf8);
  std::replace(text.begin(), text.end(), '|', '/');
  return text;
}

// The first label is the slowest successful whole attempt with the warning and critical thresholds
// and a minimum of 0, for example "time=0.023417s;2.000;;0". A missing threshold leaves its field
// empty.
std::string PerformanceData(const CheckDescription& check, const RunSummary& run, const NagiosThresholds& t) {
  // 'label'=value[UOM];[warn];[crit];[min];[max]
  const auto& whole = run.steps[static_cast<std::size_t>(TimedStep::attempt)];
  // No attempt succeeded: the time is unknown (U), not the time to a failure.
  std::string data = "time=" + (whole ? Seconds(whole->max) + "s;" + (t.warning ? Threshold(*t.warning) : "") + ";" +
                                            (t.critical ? Threshold(*t.critical) : "") + ";0"
                                      : std::string("U"));
  // The loop stops before the last TimedStep and skips steps the run does not have. A step with no
  // successful timing is written as U.
  for (std::size_t i = 0; i + 1 < kTimedSteps; ++i) {
    const auto step = static_cast<TimedStep>(i);
    if (!RunHas(step, check)) continue;
    data += " " + std::string(TimedStepName(step)) + "=" +
            (run.steps[i] ? Seconds(run.steps[i]->max) + "s;;;0" : std::string("U"));
  }
  if (check.server.transferBytes > 0) {
    // Bytes in the plugin's own unit; the throughput in bytes per second,
    // a unit the guidelines do not name, so the value goes bare.
    const TransferFigures moved = Transfers(check);
    // Without a successful transfer, both transfer labels are U rather than zero.
    data += " transfer_bytes=" + (moved.count > 0 ? std::to_string(moved.bytes) + "B;;;0" : std::string("U"));
    data += " throughput=" + (moved.count > 0 ? std::to_string(moved.throughput) + ";;;0" : std::string("U"));
  }
  return data;
}

}  // namespace

// UNKNOWN state with the reason flattened by PluginText.
PluginOutput NagiosUnknown(std::string_view reason) {
  return {kNagiosUnknown, "VELMORCHECK UNKNOWN - " + PluginText(reason) + "\n"};
}

// The verdict picks the path. Rejected settings and interrupts give UNKNOWN; a failure without a
// speaker means the configuration script failed. Otherwise the thresholds can raise an ok or
// warning state.
PluginOutput NagiosReport(const CheckDescription& check, const RunSummary& run, const NagiosThresholds& t,
                          Language l) {
  const AttemptDescription* speaker = check.Speaker();
  switch (check.verdict) {
    case Verdict::settings_rejected:
      // The settings are the administrator's to correct: the way was not tried.
      return NagiosUnknown(std::string(speaker->diagnosis) + ": " + ToUtf8(speaker->window.message));
    case Verdict::interrupted:
      return NagiosUnknown(
          Pick(l, {"interrupted before an attempt ended", "megszakítva, mielőtt egy kísérlet véget ért"}));
    case Verdict::failed:
      // With no speaker, the only failure was the system's configuration script, so the line
      // reports its URL and problem from check.systemProxy.
      if (speaker == nullptr) {
        // The system's configuration script is broken: the browsers' way is.
        const SystemProxy& p = *check.systemProxy;
        return {kNagiosCritical, "VELMORCHECK CRITICAL - " + std::string(check.diagnosis) + ": " +
                                     PluginText(p.scriptUrl + ": " + p.problem) + "\n"};
      }
      break;
    case Verdict::ok:
    case Verdict::warning:
      break;
  }
  // Repetitions of one way are counted; entries of the system's list are
  // named instead.
  const bool repeated = !check.entryByEntry && (check.attempts.size() > 1 || run.interrupted);
  const std::string count = repeated ? std::to_string(run.succeeded) + "/" + std::to_string(run.attempts) +
                                           In(l, {" attempts succeeded", " kísérlet sikeres"}) + ", "
                                     : std::string();
  if (check.verdict == Verdict::failed) {
    // The first failure speaks for the run; the rule to ask for follows as
    // the long text.
    std::string causes;
    // Joins the failure causes with their counts, as "cause 2, other 1".
    for (const FailureCount& f : run.failures) {
      causes += (causes.empty() ? "" : ", ") + std::string(FailureName(f.cause)) + " " + std::to_string(f.count);
    }
    std::string line = "VELMORCHECK CRITICAL - " + count;
    if (!count.empty()) line += In(l, {"failures: ", "hibák: "}) + causes + "; ";
    if (check.entryByEntry) {
      line += In(l, {"no entry of the system's proxy list got through; the first: ",
                     "a rendszer proxylistájának egyik bejegyzése sem működött; az első: "});
    }
    line += std::string(speaker->diagnosis) + ": " + PluginText(ToUtf8(speaker->report.diagnosis.summary));
    // What follows the first line break is the long text: the speaker's rule.
    return {kNagiosCritical, line + " | " + PerformanceData(check, run, t) + "\n" +
                                 PluginText(ToUtf8(speaker->report.diagnosis.rule)) + "\n"};
  }
  // The way that got through: the last attempt, since a list stops at it.
  const AttemptDescription& through = check.attempts.back();
  const auto& whole = run.steps[static_cast<std::size_t>(TimedStep::attempt)];
  const Micros slowest = whole ? whole->max : Micros{0};
  // Critical is checked first, so it wins when both thresholds are passed. With a warning of 2 s,
  // a critical of 5 s and a slowest time of 3.2 s, the state becomes WARNING with " (warning above
  // 2.000 s)". When no attempt succeeded, slowest is 0 and passes no threshold.
  int state = check.verdict == Verdict::warning ? kNagiosWarning : kNagiosOk;
  std::string over;
  if (t.critical && slowest > *t.critical) {
    state = kNagiosCritical;
    over = Fill(Pick(l, {" (critical above {limit} s)", " (kritikus {limit} s felett)"}), {{"limit", Threshold(*t.critical)}});
  } else if (t.warning && slowest > *t.warning) {
    state = kNagiosWarning;
    over = Fill(Pick(l, {" (warning above {limit} s)", " (figyelmeztetés {limit} s felett)"}),
                {{"limit", Threshold(*t.warning)}});
  }
  // Indexed by state, which only ever holds the ok, warning or critical code here.
  static constexpr std::string_view kStates[] = {"OK", "WARNING", "CRITICAL"};
  std::string line = "VELMORCHECK " + std::string(kStates[state]) + " - " + count +
                     Fill(Pick(l, {"{slowest} s{over}: ", "{slowest} s{over}: "}),
                          {{"slowest", Seconds(slowest)}, {"over", over}});
  // A plain success quotes the summary of the way that got through. A warning instead names the
  // dead entry that came before it, and that entry's rule becomes the long text.
  if (check.verdict != Verdict::warning) {
    return {state, line + PluginText(ToUtf8(through.report.diagnosis.summary)) + " | " +
                       PerformanceData(check, run, t) + "\n"};
  }
  // Through, but only after a dead entry that every client here waits for.
  line += Fill(Pick(l, {"{way} got through after {dead} failed: {code}: {summary}",
                        "{way} működött, de előtte {dead} nem: {code}: {summary}"}),
               {{"way", PluginText(ToUtf8(through.report.context.systemEntry))},
                {"dead", PluginText(ToUtf8(speaker->report.context.systemEntry))},
                {"code", std::string(speaker->diagnosis)},
                {"summary", PluginText(ToUtf8(speaker->report.diagnosis.summary))}});
  return {state, line + " | " + PerformanceData(check, run, t) + "\n" +
                     PluginText(ToUtf8(speaker->report.diagnosis.rule)) + "\n"};
}

// Each metric gets HELP and TYPE lines before its samples. A metric whose samples are all skipped
// still keeps those two lines.
std::string PrometheusReport(const CheckDescription& check, const RunSummary& run,
                             std::chrono::system_clock::time_point end) {
  std::string out;
  // The text exposition format: HELP and TYPE once, before the samples.
  const auto metric = [&out](std::string_view name, std::string_view type, std::string_view help) {
    out += "# HELP velmorcheck_" + std::string(name) + " " + std::string(help) + "\n";
    out += "# TYPE velmorcheck_" + std::string(name) + " " + std::string(type) + "\n";
  };
  metric("success", "gauge",
         "1 when the check got through: every attempt logged in and closed the session, or an entry of the "
         "system's proxy list did after the entries before it failed; 0 otherwise.");
  // A warning also counts as success, because a later entry of the list got through.
  const bool through = check.verdict == Verdict::ok || check.verdict == Verdict::warning;
  out += std::string("velmorcheck_success ") + (through ? "1" : "0") + "\n";
  metric("proxy_entries_failed", "gauge",
         "Entries of the system's proxy list that failed before a later one got through: every program that "
         "follows the system's proxy settings waits for them first.");
  out += "velmorcheck_proxy_entries_failed " + std::to_string(check.deadEntries.size()) + "\n";
  metric("attempts", "gauge", "Attempts the check made.");
  out += "velmorcheck_attempts " + std::to_string(run.attempts) + "\n";

  // Label values here are names of our own tables: nothing to escape.
  std::map<std::tuple<std::string_view, std::string_view, std::string_view>, std::size_t> failures;
  // Failed attempts are grouped by cause, failed step and diagnosis. An attempt without a failure
  // record is counted under the settings step. The map writes the series in a sorted, repeatable
  // order.
  for (const AttemptDescription& d : check.attempts) {
    const AttemptResult& a = d.report.result;
    if (a.outcome == Outcome::success) continue;
    const std::string_view step = a.failure ? StageName(a.failure->stage) : StageName(db::Stage::settings);
    ++failures[{FailureName(a.FailureCause()), step, d.diagnosis}];
  }
  metric("failed_attempts", "gauge",
         "Failed attempts of the check by cause, with the step that failed and the diagnosis.");
  for (const auto& [key, n] : failures) {
    const auto& [cause, step, diagnosis] = key;
    out += "velmorcheck_failed_attempts{cause=\"" + std::string(cause) + "\",step=\"" + std::string(step) +
           "\",diagnosis=\"" + std::string(diagnosis) + "\"} " + std::to_string(n) + "\n";
  }

  // Writes the min, median, p95 and max as quantiles 0, 0.5, 0.95 and 1, then _sum and _count. A
  // step label goes before quantile inside the same braces, as {step="...",quantile="0.5"}, and
  // _sum and _count carry braces only when there are labels.
  const auto summary = [&out](const std::string& name, const std::string& labels, const StepStatistics& s) {
    const std::string inner = labels.empty() ? "" : labels + ",";
    const std::pair<const char*, Micros> quantiles[] = {{"0", s.min}, {"0.5", s.median}, {"0.95", s.p95}, {"1", s.max}};
    for (const auto& [q, v] : quantiles) {
      out += name + "{" + inner + "quantile=\"" + q + "\"} " + Seconds(v) + "\n";
    }
    const std::string outer = labels.empty() ? "" : "{" + labels + "}";
    out += name + "_sum" + outer + " " + Seconds(s.sum) + "\n";
    out += name + "_count" + outer + " " + std::to_string(s.count) + "\n";
  };
  metric("step_duration_seconds", "summary",
         "How long each step took in the attempts that finished it: minimum, median, 95th percentile, maximum.");
  for (std::size_t i = 0; i + 1 < kTimedSteps; ++i) {
    const auto step = static_cast<TimedStep>(i);
    // Steps the run does not have, or that no attempt finished, write no samples.
    if (!run.steps[i] || !RunHas(step, check)) continue;
    summary("velmorcheck_step_duration_seconds", "step=\"" + std::string(TimedStepName(step)) + "\"", *run.steps[i]);
  }
  metric("attempt_duration_seconds", "summary",
         "How long the successful attempts took, from the name lookup to the quit.");
  // Written only when some attempt succeeded and so has a whole-attempt time.
  if (const auto& whole = run.steps[static_cast<std::size_t>(TimedStep::attempt)]) {
    summary("velmorcheck_attempt_duration_seconds", "", *whole);
  }
  if (check.server.transferBytes > 0) {
    const TransferFigures t = Transfers(check);
    metric("transfer_requested_bytes", "gauge", "Bytes of result each attempt asked to pull through the session.");
    out += "velmorcheck_transfer_requested_bytes " + std::to_string(check.server.transferBytes) + "\n";
    metric("transfer_succeeded", "gauge", "Attempts whose transfer got through.");
    out += "velmorcheck_transfer_succeeded " + std::to_string(t.count) + "\n";
    // The byte, throughput and first-row figures appear only when at least one transfer got
    // through; the requested and succeeded counts are always written.
    if (t.count > 0) {
      metric("transfer_bytes", "gauge", "Bytes of the server's answer received by the largest transfer that got through.");
      out += "velmorcheck_transfer_bytes " + std::to_string(t.bytes) + "\n";
      metric("transfer_throughput_bytes_per_second", "gauge",
             "Throughput of the slowest transfer that got through, in bytes per second.");
      out += "velmorcheck_transfer_throughput_bytes_per_second " + std::to_string(t.throughput) + "\n";
      metric("transfer_first_row_seconds", "gauge",
             "The longest time from the transfer's query to the first byte of its first row.");
      out += "velmorcheck_transfer_first_row_seconds " + Seconds(t.firstRow) + "\n";
    }
  }
  if (check.server.hold) {
    const HoldFigures h = Holds(check);
    metric("hold_requested_seconds", "gauge", "Idle time each attempt asked the session to survive.");
    out += "velmorcheck_hold_requested_seconds " + Seconds(*check.server.hold) + "\n";
    metric("hold_survived", "gauge",
           "1 when every session that reached the idle time survived it and answered COM_PING; 0 otherwise.");
    // 1 only when at least one session reached the idle time and every one that reached it
    // survived; no session reaching it gives 0.
    out += std::string("velmorcheck_hold_survived ") + (h.asked > 0 && h.survived == h.asked ? "1" : "0") + "\n";
  }
  metric("last_run_timestamp_seconds", "gauge", "When the check ended, in seconds since the Unix epoch.");
  // The end time in milliseconds since the epoch, written as seconds with three decimals.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end.time_since_epoch());
  out += "velmorcheck_last_run_timestamp_seconds " + Seconds(ms) + "\n";
  return out;
}

}  // namespace velmor::cli
