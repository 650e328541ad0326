// One verdict a run: the exit code, the text's conclusion, the JSON, the
// plugin's state and the metrics all say the same thing of the same
// attempts, for the runs where they could drift apart: the system's proxy
// list with dead entries, and --both with either side failing.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/JsonReport.h"
#include "cli/MonitorReport.h"
#include "cli/ProxyCandidates.h"
#include "cli/Report.h"
#include "cli/TextReport.h"
#include "tests/unit/cli/StepRecords.h"

namespace velmor::cli {
namespace {

using db::Cause;
using db::Stage;
using test::Step;

// The system's configuration script answers three entries.
constexpr const char* kDead = "PROXY 127.0.0.1:9";
constexpr const char* kWorking = "PROXY 127.0.0.1:3128";
constexpr const char* kDirect = "DIRECT";

SystemProxy ThreeEntries() {
  SystemProxy p;
  p.state = SystemProxy::State::proxy;
  p.origin = SystemProxy::Origin::script;
  p.source = "https_proxy";
  p.scriptUrl = "http://127.0.0.1/proxy.pac";
  p.candidates = CandidatesFromUrls({"http://127.0.0.1:9", "http://127.0.0.1:3128", "direct://"});
  p.answer = AnswerText(p.candidates);
  return p;
}

DiagnosisContext Context(const char* entry, bool viaProxy) {
  DiagnosisContext c;
  c.serverHost = u"licenc.example.hu";
  c.serverIp = u"192.0.2.44";
  c.serverPort = 3306;
  c.viaProxy = viaProxy;
  c.proxyHost = u"127.0.0.1";
  c.proxyPort = 3128;
  c.systemEntry = FromUtf8(entry);
  c.deadline = std::chrono::milliseconds(60000);
  return c;
}

// An attempt by way of `entry`, through the proxy 127.0.0.1:`port` or not.
AttemptReport Way(const char* entry, bool viaProxy, std::int32_t port) {
  AttemptReport r;
  r.route.viaProxy = viaProxy;
  r.route.proxyHost = u"127.0.0.1";
  r.route.proxyPort = FromUtf8(std::to_string(port));
  r.context = Context(entry, viaProxy);
  r.context.proxyPort = port;
  return r;
}

AttemptReport Worked(const char* entry, bool viaProxy) {
  AttemptReport r = Way(entry, viaProxy, 3128);
  r.result.outcome = Outcome::success;
  long long at = 0;
  for (Stage s : {Stage::name_lookup, Stage::tcp_connect}) r.result.steps.push_back(Step(s, at += 1000));
  if (viaProxy) r.result.steps.push_back(Step(Stage::proxy_reply, at += 1000));
  for (Stage s : {Stage::greeting, Stage::login, Stage::quit}) r.result.steps.push_back(Step(s, at += 1000));
  r.result.duration = std::chrono::microseconds(at);
  r.diagnosis = Diagnose(r.result, r.context, Language::en);
  return r;
}

// Refused at the TCP connection: to the proxy, or to the server.
AttemptReport Refused(const char* entry, bool viaProxy) {
  AttemptReport r = Way(entry, viaProxy, 9);
  r.result.outcome = Outcome::failed;
  r.result.steps = {Step(Stage::name_lookup, 100), Step(Stage::tcp_connect, 200, false)};
  db::ConnectFailure f;
  f.stage = Stage::tcp_connect;
  f.cause = Cause::refused;
  f.peer = viaProxy ? "127.0.0.1:9" : "192.0.2.44:3306";
  r.result.failure = f;
  r.result.duration = std::chrono::microseconds(200);
  r.diagnosis = Diagnose(r.result, r.context, Language::en);
  return r;
}

AttemptReport DirectSide(AttemptReport r) {
  r.directSide = true;
  r.context.systemEntry.clear();
  return r;
}

AttemptReport Superseded(AttemptReport r) {
  r.superseded = true;
  return r;
}

struct Case {
  const char* name;
  std::vector<AttemptReport> reports;
  bool systemList;  // the attempts were the system's list, entry by entry
  int worked;       // the entry that got through, -1 none
  Verdict verdict;
  int exitCode;
  int nagiosState;
  const char* success;         // velmorcheck_success
  const char* entriesFailed;   // velmorcheck_proxy_entries_failed
  std::vector<std::string> textSays;  // in this order in the text's conclusion
  const char* pluginSays;             // in the plugin's first line
};

TEST(Verdict, EveryFormatSaysTheSame) {
  const Case cases[] = {
      {"the first entry works",
       {Worked(kDead, true)},
       true,
       0,
       Verdict::ok,
       kExitOk,
       kNagiosOk,
       "1",
       "0",
       {"entry 1 of 3 (PROXY 127.0.0.1:9) got through"},
       "VELMORCHECK OK - "},
      {"the first entry is dead, the second gets through",
       {Superseded(Refused(kDead, true)), Worked(kWorking, true)},
       true,
       1,
       Verdict::warning,
       kExitOk,
       kNagiosWarning,
       "1",
       "1",
       {"entry 2 of 3 (PROXY 127.0.0.1:3128) got through", "Warning: entry 1 of 3 (PROXY 127.0.0.1:9)",
        "proxy_unreachable"},
       "VELMORCHECK WARNING - 0.006000 s: PROXY 127.0.0.1:3128 got through after PROXY 127.0.0.1:9 failed: "
       "proxy_unreachable: "},
      {"every entry is dead",
       {Refused(kDead, true), Refused(kWorking, true), Refused(kDirect, false)},
       true,
       -1,
       Verdict::failed,
       kExitFailed,
       kNagiosCritical,
       "0",
       "0",
       {"no entry of \"PROXY 127.0.0.1:9; PROXY 127.0.0.1:3128; DIRECT\" got through"},
       "VELMORCHECK CRITICAL - no entry of the system's proxy list got through; the first: proxy_unreachable: "},
      {"--both, the direct way fails",
       {DirectSide(Refused("", false)), Worked("", true)},
       false,
       -1,
       Verdict::failed,
       kExitFailed,
       kNagiosCritical,
       "0",
       "0",
       {"Summary: only the proxy works"},
       "VELMORCHECK CRITICAL - 1/2 attempts succeeded, failures: refused 1; refused: "},
      {"--both, the proxy fails",
       {DirectSide(Worked("", false)), Refused("", true)},
       false,
       -1,
       Verdict::failed,
       kExitFailed,
       kNagiosCritical,
       "0",
       "0",
       {"Summary: the direct way works"},
       "VELMORCHECK CRITICAL - 1/2 attempts succeeded, failures: refused 1; proxy_unreachable: "},
      {"--both with the system's list: direct works, the first entry is dead",
       {DirectSide(Worked("", false)), Superseded(Refused(kDead, true)), Worked(kWorking, true)},
       true,
       1,
       Verdict::warning,
       kExitOk,
       kNagiosWarning,
       "1",
       "1",
       {"entry 2 of 3 (PROXY 127.0.0.1:3128) got through", "Warning: entry 1 of 3 (PROXY 127.0.0.1:9)",
        "Summary: both ways work."},
       "VELMORCHECK WARNING - "},
      {"--both with the system's list: direct fails, every entry is dead",
       {DirectSide(Refused("", false)), Refused(kDead, true), Refused(kWorking, true), Refused(kDirect, false)},
       true,
       -1,
       Verdict::failed,
       kExitFailed,
       kNagiosCritical,
       "0",
       "0",
       {"got through; see the diagnoses above", "Summary: neither way works"},
       "VELMORCHECK CRITICAL - "},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    std::optional<SystemProxy> system;
    if (tc.systemList) {
      system = ThreeEntries();
      system->worked = tc.worked;
    }
    RunStatistics statistics;
    for (const AttemptReport& r : tc.reports) statistics.Add(r.result);
    const RunSummary run = statistics.Summary();
    const DiagnosisContext server = Context("", false);
    const CheckDescription check = Describe(tc.reports, system, server);

    EXPECT_EQ(check.verdict, tc.verdict);
    EXPECT_EQ(check.exitCode, tc.exitCode);

    const std::string json = JsonReport(check);
    EXPECT_NE(json.find("\"state\": \"" + std::string(VerdictName(tc.verdict)) + "\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"exitCode\": " + std::to_string(tc.exitCode) + "\n"), std::string::npos) << json;

    const PluginOutput plugin = NagiosReport(check, run, {}, Language::en);
    EXPECT_EQ(plugin.exitCode, tc.nagiosState) << plugin.text;
    EXPECT_EQ(plugin.text.rfind(tc.pluginSays, 0), 0u) << plugin.text;
    // The state and the verdict agree: only a warning reads as one.
    EXPECT_EQ(plugin.text.find(" WARNING - ") != std::string::npos, tc.verdict == Verdict::warning) << plugin.text;

    const std::string metrics =
        PrometheusReport(check, run, std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
    EXPECT_NE(metrics.find("\nvelmorcheck_success " + std::string(tc.success) + "\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("\nvelmorcheck_proxy_entries_failed " + std::string(tc.entriesFailed) + "\n"),
              std::string::npos)
        << metrics;

    const std::string text = TextReport(Language::en).Conclusion(check);
    std::size_t at = 0;
    for (const std::string& words : tc.textSays) {
      const std::size_t found = text.find(words, at);
      EXPECT_NE(found, std::string::npos) << words << "\n" << text;
      if (found != std::string::npos) at = found + words.size();
    }
    // Hungarian says the same in its own words: nothing is left out.
    const std::string hu = TextReport(Language::hu).Conclusion(check);
    EXPECT_EQ(hu.empty(), text.empty());
    EXPECT_EQ(hu.find("Warning") , std::string::npos);
    EXPECT_EQ(hu.find("Figyelmeztetés") != std::string::npos, text.find("Warning:") != std::string::npos) << hu;
  }
}

// The script that could not be run leaves no attempt, and fails the check
// in every format.
TEST(Verdict, ABrokenScriptFailsEverywhere) {
  std::optional<SystemProxy> p = SystemProxy{};
  p->state = SystemProxy::State::script_failed;
  p->scriptUrl = "http://127.0.0.1/proxy.pac";
  p->problem = "it cannot be fetched";
  const DiagnosisContext server = Context("", false);
  const CheckDescription check = Describe({}, p, server);
  EXPECT_EQ(check.verdict, Verdict::failed);
  EXPECT_EQ(check.exitCode, kExitFailed);
  EXPECT_EQ(check.diagnosis, "proxy_script_failed");
  const RunSummary run;
  EXPECT_EQ(NagiosReport(check, run, {}, Language::en).exitCode, kNagiosCritical);
  EXPECT_NE(PrometheusReport(check, run, {}).find("\nvelmorcheck_success 0\n"), std::string::npos);
}

}  // namespace
}  // namespace velmor::cli
