/*
 * Builds the check's JSON report by walking a CheckDescription through one JsonWriter: the server
 * and what each attempt was asked to do after the login, the system proxy when one was looked up,
 * each attempt with its steps, failure, window verdict and diagnosis, the run's statistics when
 * present, and the final state with its exit code. Each overloaded Json helper writes exactly one
 * value and leaves commas and indentation to the writer. So every Begin needs its End and every
 * Key exactly one value. Keys come out in the order of the calls.
 */
#include "cli/JsonReport.h"

#include "cli/JsonWriter.h"
#include "cli/RunStatistics.h"
#include "cli/SystemProxyReport.h"
#include "cli/Vocabulary.h"

namespace velmor::cli {


namespace {

// A step always carries step, ok and elapsedMs. Its other facts, and the transfer or hold figures,
// appear only when they apply.
void Json(JsonWriter& j, const StepRecord& s) {
  j.BeginObject();
  j.Field("step", StageName(s.event.stage));
  j.Field("ok", s.ok);
  j.Field("elapsedMs", s.event.elapsed.count());
  // The step's facts, those it has.
  const auto fact = [&j](std::string_view key, const std::string& value) {
    // An empty fact is left out, so a step that saw no status line has no "statusLine" key at all.
    // The failure object below writes every field instead.
    if (!value.empty()) j.Field(key, value);
  };
  fact("address", s.event.address);
  fact("statusLine", s.event.statusLine);
  fact("serverVersion", s.event.serverVersion);
  fact("authPlugin", s.event.authPlugin);
  // Microseconds as milliseconds with three decimals and no floating point: 23417 us gives 23.417.
  const auto ms = [&j](std::string_view key, std::chrono::microseconds value) {
    j.Key(key);
    j.Decimal(value.count(), 3);
  };
  // Figures only for a transfer or hold that succeeded; a failed transfer reports its byte count
  // as transferredBytes in the failure object.
  if (s.ok && s.event.stage == db::Stage::transfer) {
    j.Field("bytes", s.event.bytes);
    j.Field("rows", s.event.rows);
    ms("timeToFirstRowMs", s.event.firstRow);
    ms("durationMs", s.event.duration);
    j.Field("throughputBytesPerSecond", Throughput(s.event));
  }
  if (s.ok && s.event.stage == db::Stage::hold) j.Field("idleMs", s.event.idle.count());
  j.EndObject();
}

// Every field is written even when empty or zero, so a reader can rely on the keys.
// proxyAuthSchemes is always an array, empty when the proxy named no scheme.
void Json(JsonWriter& j, const db::ConnectFailure& f) {
  j.BeginObject();
  j.Field("stage", StageName(f.stage));
  j.Field("cause", CauseName(f.cause));
  j.Field("osError", f.osError);
  j.Field("peer", f.peer);
  j.Field("proxyStatusLine", f.proxyStatusLine);
  j.Key("proxyAuthSchemes");
  j.BeginArray();
  for (const std::string& s : f.proxyAuthSchemes) j.String(s);
  j.EndArray();
  j.Field("serverErrorCode", f.serverErrorCode);
  j.Field("sqlState", f.sqlState);
  j.Field("serverMessage", f.serverMessage);
  j.Field("clientMessage", f.clientMessage);
  // How far the transfer got; when an idle session's cut was seen.
  if (f.stage == db::Stage::transfer) j.Field("transferredBytes", f.transferredBytes);
  if (f.stage == db::Stage::hold) j.Field("idleMs", f.idleFor.count());
  j.EndObject();
}

void Json(JsonWriter& j, const AttemptDescription& d) {
  const AttemptReport& r = d.report;
  j.BeginObject();
  j.Field("route", r.route.viaProxy ? "proxy" : "direct");
  // The "proxy" key is always present: an object for a proxied route, null for a direct one.
  j.Key("proxy");
  if (r.route.viaProxy) {
    j.BeginObject();
    j.Field("host", r.route.proxyHost);
    j.Field("port", r.route.proxyPort);
    j.Field("credentials", r.route.credentials);
    j.Field("source", r.route.proxySource);
    j.EndObject();
  } else {
    j.Null();
  }
  // Only attempts made for an entry of the system's proxy list carry systemEntry and superseded.
  if (!r.context.systemEntry.empty()) {
    j.Field("systemEntry", r.context.systemEntry);
    // Failed before a later entry got through: a warning, not the verdict.
    j.Field("superseded", r.superseded);
  }
  j.Field("outcome", d.outcome);
  j.Field("elapsedMs", r.result.elapsed.count());
  j.Key("steps");
  j.BeginArray();
  for (const StepRecord& s : r.result.steps) Json(j, s);
  j.EndArray();
  j.Key("failure");
  // An attempt without a failure record writes "failure": null.
  if (r.result.failure) {
    Json(j, *r.result.failure);
  } else {
    j.Null();
  }
  // Rejected settings mean the window gave no verdict: the message moves to settingsMessage and
  // "verdict" is null.
  if (d.window.settingsRejected) {
    j.Field("settingsMessage", d.window.message);
    j.Key("verdict");
    j.Null();
  } else {
    j.Key("verdict");
    j.BeginObject();
    j.Field("result", d.window.result);
    j.Field("message", d.window.message);
    j.EndObject();
  }
  j.Key("diagnosis");
  j.BeginObject();
  // The code comes from the description, while summary and rule come from the report's Diagnosis.
  j.Field("code", d.diagnosis);
  j.Field("summary", r.diagnosis.summary);
  j.Field("rule", r.diagnosis.rule);
  j.EndObject();
  j.EndObject();
}

void Json(JsonWriter& j, const RunSummary& run) {
  j.Key("summary");
  j.BeginObject();
  j.Field("attempts", run.attempts);
  j.Field("succeeded", run.succeeded);
  j.Field("failed", run.Failed());
  j.Field("interrupted", run.interrupted);
  j.Key("steps");
  j.BeginObject();
  // The statistics are indexed by TimedStep value, so the index is cast back to name the step. A
  // step with no statistics is left out rather than written with zeros.
  for (std::size_t i = 0; i < kTimedSteps; ++i) {
    if (!run.steps[i]) continue;
    const StepStatistics& s = *run.steps[i];
    j.Key(TimedStepName(static_cast<TimedStep>(i)));
    j.BeginObject();
    j.Field("count", s.count);
    const auto ms = [&j](std::string_view key, Micros value) {
      j.Key(key);
      j.Decimal(value.count(), 3);
    };
    ms("minMs", s.min);
    ms("medianMs", s.median);
    ms("p95Ms", s.p95);
    ms("maxMs", s.max);
    j.EndObject();
  }
  j.EndObject();
  j.Key("failures");
  j.BeginObject();
  // One field per failure cause, keyed by its table name and valued with its count.
  for (const FailureCount& f : run.failures) j.Field(FailureName(f.cause), f.count);
  j.EndObject();
  j.EndObject();
}

}  // namespace

// The top-level object. "summary" is written only when a run was given, and "afterLogin" always,
// with holdMs null when no hold was asked.
std::string JsonReport(const CheckDescription& check) {
  JsonWriter j;
  j.BeginObject();
  j.Field("tool", "VelmorCheckCli");
  j.Key("server");
  j.BeginObject();
  j.Field("host", check.server.serverHost);
  j.Field("ip", check.server.serverIp);
  j.Field("port", check.server.serverPort);
  j.Field("database", check.server.database);
  j.EndObject();
  // What each attempt was asked to do with the session after the login.
  j.Key("afterLogin");
  j.BeginObject();
  j.Field("transferBytes", check.server.transferBytes);
  j.Key("holdMs");
  if (check.server.hold) {
    j.Number(check.server.hold->count());
  } else {
    j.Null();
  }
  j.Field("deadlineMs", check.server.deadline.count());
  j.EndObject();
  if (check.systemProxy) {
    j.Key("systemProxy");
    JsonSystemProxy(j, *check.systemProxy);
  }
  j.Key("attempts");
  j.BeginArray();
  for (const AttemptDescription& d : check.attempts) Json(j, d);
  j.EndArray();
  if (check.run != nullptr) Json(j, *check.run);
  j.Field("state", VerdictName(check.verdict));
  j.Field("diagnosis", check.diagnosis);
  j.Field("exitCode", check.exitCode);
  j.EndObject();
  // Finish appends the closing line break and leaves the writer empty.
  return j.Finish();
}

}  // namespace velmor::cli
