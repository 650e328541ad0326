// The transfer and the hold in every format, rendered from one description:
// the text's progress lines in both languages, the JSON's figures and
// failure facts, the plugin's performance data and the metrics. A run is as
// good as its worst transfer; what was not asked for is not reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/JsonReport.h"
#include "cli/MonitorReport.h"
#include "cli/TextReport.h"
#include "tests/unit/cli/StepRecords.h"

namespace velmor::cli {
namespace {

using db::Cause;
using db::Stage;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using test::Step;

constexpr std::uint64_t kMiB = 1024 * 1024;

DiagnosisContext Context(std::uint64_t transfer, std::optional<milliseconds> hold) {
  DiagnosisContext c;
  c.serverHost = u"licenc.example.hu";
  c.serverIp = u"192.0.2.44";
  c.serverPort = 3306;
  c.deadline = milliseconds(80000);
  c.transferBytes = transfer;
  c.hold = hold;
  return c;
}

StepRecord Transfer(std::uint64_t bytes, long long firstRowUs, long long durationUs, long long atUs) {
  StepRecord s = Step(Stage::transfer, atUs);
  s.event.bytes = bytes;
  s.event.rows = (bytes + 65535) / 65536;
  s.event.firstRow = microseconds(firstRowUs);
  s.event.duration = microseconds(durationUs);
  return s;
}

StepRecord Hold(long long idleMs, long long atUs) {
  StepRecord s = Step(Stage::hold, atUs);
  s.event.idle = milliseconds(idleMs);
  return s;
}

// Logged in at 400 us; then the given steps, the quit, or the failure.
AttemptReport Attempt(const DiagnosisContext& c, std::vector<StepRecord> after,
                      std::optional<db::ConnectFailure> failure = {}) {
  AttemptReport r;
  r.context = c;
  long long at = 0;
  for (Stage s : {Stage::name_lookup, Stage::tcp_connect, Stage::greeting, Stage::login}) {
    r.result.steps.push_back(Step(s, at += 100));
  }
  for (StepRecord& s : after) r.result.steps.push_back(std::move(s));
  const long long end = r.result.steps.back().at.count() + 100;
  if (failure) {
    r.result.outcome = Outcome::failed;
    r.result.steps.push_back(Step(failure->stage, end, false));
    r.result.failure = std::move(failure);
  } else {
    r.result.outcome = Outcome::success;
    r.result.steps.push_back(Step(Stage::quit, end));
  }
  r.result.duration = microseconds(end);
  r.result.elapsed = milliseconds(end / 1000);
  r.diagnosis = Diagnose(r.result, r.context, Language::en);
  return r;
}

db::ConnectFailure Failed(Stage stage, Cause cause, std::uint64_t reached, milliseconds idleFor = {}) {
  db::ConnectFailure f;
  f.stage = stage;
  f.cause = cause;
  f.peer = "licenc.example.hu:3306";
  f.transferredBytes = reached;
  f.idleFor = idleFor;
  return f;
}

struct Formats {
  std::string json;
  PluginOutput nagios;
  std::string prometheus;
};

Formats Render(const std::vector<AttemptReport>& reports, const DiagnosisContext& server) {
  RunStatistics statistics;
  for (const AttemptReport& r : reports) statistics.Add(r.result);
  const RunSummary run = statistics.Summary();
  const std::optional<SystemProxy> none;
  const CheckDescription check = Describe(reports, none, server, &run);
  return {JsonReport(check), NagiosReport(check, run, {}, Language::en),
          PrometheusReport(check, run, std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)))};
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SessionWorkReport, Formats) {
  const DiagnosisContext both = Context(16 * kMiB, milliseconds(4000));
  const DiagnosisContext transferOnly = Context(16 * kMiB, std::nullopt);
  const DiagnosisContext holdOnly = Context(0, milliseconds(4000));
  const DiagnosisContext neither = Context(0, std::nullopt);
  const std::uint64_t got = 16 * kMiB + 1024;  // the answer's bytes, framing included
  struct Case {
    const char* name;
    DiagnosisContext server;
    std::vector<AttemptReport> reports;
    std::vector<std::string> json;
    std::vector<std::string> nagios;
    std::vector<std::string> prometheus;
    std::vector<std::string> absent;  // in none of the three
  };
  // clang-format off
  const Case cases[] = {
      {"a transfer and a hold that got through", both,
       {Attempt(both, {Transfer(got, 1500, 2000000, 2000400), Hold(4001, 6001400)})},
       {"\"afterLogin\": {\n    \"transferBytes\": 16777216,\n    \"holdMs\": 4000,\n    \"deadlineMs\": 80000\n  }",
        "\"step\": \"transfer\",\n          \"ok\": true,\n          \"elapsedMs\": 0,\n          \"bytes\": 16778240,\n"
        "          \"rows\": 257,\n          \"timeToFirstRowMs\": 1.500,\n          \"durationMs\": 2000.000,\n"
        "          \"throughputBytesPerSecond\": 8389120\n",
        "\"step\": \"hold\",\n          \"ok\": true,\n          \"elapsedMs\": 0,\n          \"idleMs\": 4001\n"},
       {"VELMORCHECK OK - ", " transfer=2.000000s;;;0 hold=4.001000s;;;0 transfer_bytes=16778240B;;;0 "
        "throughput=8389120;;;0\n", "pulled 16778240 bytes of result through the session (8389120 B/s), kept the "
        "session 4.001 s idle"},
       {"velmorcheck_success 1\n", "velmorcheck_transfer_requested_bytes 16777216\n",
        "velmorcheck_transfer_succeeded 1\n", "velmorcheck_transfer_bytes 16778240\n",
        "velmorcheck_transfer_throughput_bytes_per_second 8389120\n",
        "velmorcheck_transfer_first_row_seconds 0.001500\n", "velmorcheck_hold_requested_seconds 4.000\n",
        "velmorcheck_hold_survived 1\n", "velmorcheck_step_duration_seconds{step=\"transfer\",quantile=\"1\"} "
        "2.000000\n", "velmorcheck_step_duration_seconds{step=\"hold\",quantile=\"1\"} 4.001000\n"},
       {"\"failure\": {"}},
      // Several attempts: the largest byte count, the slowest throughput,
      // the longest wait for the first row.
      {"a run judged by its worst transfer", transferOnly,
       {Attempt(transferOnly, {Transfer(got, 1000, 1000000, 1000400)}),
        Attempt(transferOnly, {Transfer(got + 10, 9000, 4000000, 4000400)}),
        Attempt(transferOnly, {Transfer(got, 2000, 2000000, 2000400)})},
       {"\"throughputBytesPerSecond\": 16778240\n", "\"throughputBytesPerSecond\": 4194562\n"},
       {"transfer_bytes=16778250B;;;0 throughput=4194562;;;0", " transfer=4.000000s;;;0"},
       {"velmorcheck_transfer_succeeded 3\n", "velmorcheck_transfer_bytes 16778250\n",
        "velmorcheck_transfer_throughput_bytes_per_second 4194562\n",
        "velmorcheck_transfer_first_row_seconds 0.009000\n"},
       {"\"step\": \"hold\"", "hold=", "velmorcheck_hold", "\"failure\": {"}},
      {"a transfer cut in the middle", transferOnly,
       {Attempt(transferOnly, {}, Failed(Stage::transfer, Cause::closed, 300000))},
       {"\"stage\": \"transfer\",\n        \"cause\": \"closed\",", "\"transferredBytes\": 300000\n",
        "\n  \"diagnosis\": \"transfer_cut\",\n"},
       {"VELMORCHECK CRITICAL - transfer_cut: ", "after 300000 bytes of 16 MiB (16777216 bytes)",
        " transfer=U transfer_bytes=U throughput=U\n"},
       {"velmorcheck_success 0\n", "velmorcheck_failed_attempts{cause=\"closed\",step=\"transfer\","
        "diagnosis=\"transfer_cut\"} 1\n", "velmorcheck_transfer_succeeded 0\n"},
       {"velmorcheck_transfer_bytes ", "\"idleMs\""}},
      {"a stalled transfer", transferOnly,
       {Attempt(transferOnly, {}, Failed(Stage::transfer, Cause::timed_out, 65536))},
       {"\"cause\": \"timed_out\",", "\"transferredBytes\": 65536\n", "\n  \"diagnosis\": \"transfer_stalled\",\n"},
       {"VELMORCHECK CRITICAL - transfer_stalled: "},
       {"velmorcheck_failed_attempts{cause=\"timed_out\",step=\"transfer\",diagnosis=\"transfer_stalled\"} 1\n"},
       {}},
      {"an idle session cut", holdOnly,
       {Attempt(holdOnly, {}, Failed(Stage::hold, Cause::closed, 0, milliseconds(2003)))},
       {"\"stage\": \"hold\",", "\"idleMs\": 2003\n", "\n  \"diagnosis\": \"idle_cut\",\n"},
       {"VELMORCHECK CRITICAL - idle_cut: ", "did not survive 4 s idle: it was closed after 2.003 s",
        " hold=U\n"},
       {"velmorcheck_hold_requested_seconds 4.000\n", "velmorcheck_hold_survived 0\n",
        "velmorcheck_failed_attempts{cause=\"closed\",step=\"hold\",diagnosis=\"idle_cut\"} 1\n"},
       {"\"step\": \"transfer\"", "transfer_bytes", "velmorcheck_transfer", "\"transferredBytes\""}},
      {"nothing asked: nothing reported", neither, {Attempt(neither, {})},
       {"\"transferBytes\": 0,\n    \"holdMs\": null,"}, {"VELMORCHECK OK - "}, {"velmorcheck_success 1\n"},
       {"\"step\": \"transfer\"", "\"step\": \"hold\"", "transfer_bytes", "throughput", "hold=", "velmorcheck_hold",
        "velmorcheck_transfer", "pulled"}},
  };
  // clang-format on
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const Formats f = Render(tc.reports, tc.server);
    for (const std::string& part : tc.json) EXPECT_TRUE(Has(f.json, part)) << part << "\n" << f.json;
    for (const std::string& part : tc.nagios) EXPECT_TRUE(Has(f.nagios.text, part)) << part << "\n" << f.nagios.text;
    for (const std::string& part : tc.prometheus) EXPECT_TRUE(Has(f.prometheus, part)) << part << "\n" << f.prometheus;
    for (const std::string& part : tc.absent) {
      EXPECT_FALSE(Has(f.json, part)) << part << "\n" << f.json;
      EXPECT_FALSE(Has(f.nagios.text, part)) << part << "\n" << f.nagios.text;
      EXPECT_FALSE(Has(f.prometheus, part)) << part << "\n" << f.prometheus;
    }
  }
}

TEST(SessionWorkReport, ProgressLinesInBothLanguages) {
  const DiagnosisContext c = Context(kMiB, milliseconds(2500));
  StepRecord transfer = Transfer(1048803, 2315, 2790, 0);
  transfer.event.elapsed = milliseconds(15);
  StepRecord hold = Hold(2506, 0);
  hold.event.elapsed = milliseconds(2521);
  const Route direct;
  struct Case {
    Language language;
    const StepRecord& step;
    std::string line;
  };
  const Case cases[] = {
      {Language::en, transfer,
       "[  0.015 s] Transfer: 1048803 bytes in 17 rows, first row after 2.315 ms, all in 2.790 ms "
       "(375915053 B/s, 358.50 MiB/s)\n"},
      {Language::hu, transfer,
       "[  0,015 s] Adatátvitel: 1048803 bájt 17 sorban, az első sor 2,315 ms után, az egész 2,790 ms alatt "
       "(375915053 B/s, 358,50 MiB/s)\n"},
      {Language::en, hold, "[  2.521 s] Idle session: still open after 2.506 s idle, COM_PING answered\n"},
      {Language::hu, hold,
       "[  2,521 s] Tétlen munkamenet: 2.506 másodperc tétlenség után is él, a COM_PING kérésre válasz jött\n"},
  };
  for (const Case& tc : cases) {
    EXPECT_EQ(TextReport(tc.language).Progress(tc.step, direct, c), tc.line);
  }
}

// A failed transfer's line names how far it got, in both languages.
TEST(SessionWorkReport, TheFailedStepInText) {
  const DiagnosisContext c = Context(16 * kMiB, std::nullopt);
  db::ConnectFailure f = Failed(Stage::transfer, Cause::closed, 300000);
  f.osError = 104;
  f.clientMessage = "connection to licenc.example.hu:3306 reset after 300000 bytes of the result";
  AttemptReport r = Attempt(c, {}, f);
  for (Language l : {Language::en, Language::hu}) {
    r.diagnosis = Diagnose(r.result, r.context, l);
    const std::string out = TextReport(l).Outcome(r);
    EXPECT_TRUE(Has(out, l == Language::en ? "Transfer: FAILED, " : "Adatátvitel: SIKERTELEN, ")) << out;
    EXPECT_TRUE(Has(out, "reset after 300000 bytes of the result")) << out;
    EXPECT_TRUE(Has(out, "(transfer_cut)")) << out;
    EXPECT_TRUE(Has(out, l == Language::en ? "was reset in the middle of the transfer, after 300000 bytes"
                                           : "RST-vel bontották, 300000 bájt után"))
        << out;
  }
}

}  // namespace
}  // namespace velmor::cli
