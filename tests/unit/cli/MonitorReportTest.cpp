// The plugin line and the metrics from the same description as the text:
// states and exit codes, thresholds on the slowest attempt, performance
// data that parses, nothing of the network's text that can break a line.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "cli/MonitorReport.h"
#include "tests/unit/cli/StepRecords.h"

namespace velmor::cli {
namespace {

using db::Cause;
using db::Stage;
using std::chrono::microseconds;
using std::chrono::milliseconds;

using test::Step;

// The server and proxy facts a diagnosis is written against; the proxy host and port are filled on
// both routes, so only viaProxy differs between them.
DiagnosisContext Context(bool viaProxy) {
  DiagnosisContext c;
  c.serverHost = u"licenc.example.hu";
  c.serverIp = u"192.0.2.44";
  c.serverPort = 3306;
  c.viaProxy = viaProxy;
  c.proxyHost = u"proxy.local";
  c.proxyPort = 3128;
  c.deadline = milliseconds(60000);
  return c;
}

// Each step ends 100 µs after the one before, so every timed step lasts 0.000100 s whatever
// totalUs is; totalUs sets only the whole attempt's duration, the value the thresholds judge.
// Through a proxy, a proxy_reply step sits between tcp_connect and greeting.
AttemptReport Success(long long totalUs, bool viaProxy = false) {
  AttemptReport r;
  r.route.viaProxy = viaProxy;
  r.context = Context(viaProxy);
  r.result.outcome = Outcome::success;
  long long at = 0;
  for (Stage s : {Stage::name_lookup, Stage::tcp_connect}) r.result.steps.push_back(Step(s, at += 100));
  if (viaProxy) r.result.steps.push_back(Step(Stage::proxy_reply, at += 100));
  for (Stage s : {Stage::greeting, Stage::login, Stage::quit}) r.result.steps.push_back(Step(s, at += 100));
  r.result.duration = microseconds(totalUs);
  r.diagnosis = Diagnose(r.result, r.context, Language::en);
  return r;
}

// The failing step is recorded at 300 µs and marked not ok, after a name lookup at 100 µs and,
// unless the connect itself failed, a tcp_connect at 200 µs; statusLine is the proxy's reply line
// for proxy failures.
AttemptReport Failure(Stage stage, Cause cause, std::string statusLine = {}, bool viaProxy = false) {
  AttemptReport r;
  r.route.viaProxy = viaProxy;
  r.context = Context(viaProxy);
  r.result.outcome = Outcome::failed;
  r.result.steps = {Step(Stage::name_lookup, 100)};
  if (stage != Stage::tcp_connect) r.result.steps.push_back(Step(Stage::tcp_connect, 200));
  r.result.steps.push_back(Step(stage, 300, false));
  db::ConnectFailure f;
  f.stage = stage;
  f.cause = cause;
  f.peer = "127.0.0.1:3306";
  f.proxyStatusLine = std::move(statusLine);
  r.result.failure = f;
  r.result.duration = microseconds(300);
  r.diagnosis = Diagnose(r.result, r.context, Language::en);
  return r;
}

// Settings rejected before any step, so the attempt has no steps and no duration; the message's CR
// LF breaks must not survive into the one-line plugin output.
AttemptReport Rejected() {
  AttemptReport r;
  r.context = Context(true);
  r.result.outcome = Outcome::settings_rejected;
  r.result.settingsMessage = u"Invalid connection parameter value:\r\nProxy Port=abc\r\n'abc' is not a valid integer value";
  r.diagnosis = Diagnose(r.result, r.context, Language::en);
  return r;
}

struct Rendered {
  PluginOutput nagios;
  std::string prometheus;
};

// Every attempt is fed to RunStatistics, then described against a direct server context and no
// system proxy; the metrics get a fixed clock so their timestamp sample is predictable.
Rendered Render(const std::vector<AttemptReport>& reports, NagiosThresholds t = {}, bool interrupted = false) {
  RunStatistics statistics;
  for (const AttemptReport& r : reports) statistics.Add(r.result);
  RunSummary run = statistics.Summary();
  run.interrupted = interrupted;
  const DiagnosisContext server = Context(false);
  const std::optional<SystemProxy> none;
  const CheckDescription check = Describe(reports, none, server, &run);
  return {NagiosReport(check, run, t, Language::en),
          PrometheusReport(check, run, std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)))};
}

// One line of status text, " | ", performance data in the plugin grammar
// ('label'=value[UOM];[warn];[crit];[min];[max], or U when unknown).
void ExpectPluginGrammar(const std::string& text) {
  // Only the first line is held to the grammar; the lines after it are free text, but the whole
  // output must end in a newline.
  const std::string first = text.substr(0, text.find('\n'));
  ASSERT_EQ(text.back(), '\n');
  const auto bar = first.find(" | ");
  if (bar == std::string::npos) {
    EXPECT_EQ(first.find('|'), std::string::npos) << first;
    return;
  }
  // The first | in the line must be the one in " | ", so the status text may contain none.
  EXPECT_EQ(first.find('|'), bar + 1) << "a | in the status text: " << first;
  std::istringstream perf(first.substr(bar + 3));
  // Each item is a lower-case label and either U or seconds with six decimals, then warn and crit
  // with three decimals or empty, then 0 as minimum and no maximum field.
  const std::regex item(R"([a-z_]+=(U|[0-9]+\.[0-9]{6}s;([0-9]+\.[0-9]{3})?;([0-9]+\.[0-9]{3})?;0))");
  std::string one;
  int items = 0;
  // Items are split on blanks, so a blank inside a label or value would break an item and fail the
  // match.
  while (perf >> one) {
    EXPECT_TRUE(std::regex_match(one, item)) << one;
    ++items;
  }
  EXPECT_GE(items, 1);
}

TEST(NagiosReport, StatesAndExitCodes) {
  struct Case {
    const char* name;
    std::vector<AttemptReport> reports;
    NagiosThresholds thresholds;
    int exitCode;
    std::vector<std::string> has;
  };
  // Warning above 500 ms, critical above 2000 ms, written as 0.500 and 2.000 in the performance
  // data.
  const NagiosThresholds t{milliseconds(500), milliseconds(2000)};
  // The worst attempt decides: in a run, 600 ms among 1 ms and 2 ms gives WARNING, and any failure
  // gives CRITICAL with the failures counted by cause; rejected settings or an interrupted run
  // give UNKNOWN. Without thresholds the warn and crit fields stay empty.
  const Case cases[] = {
      {"ok",
       {Success(23417)},
       {},
       kNagiosOk,
       {"VELMORCHECK OK - 0.023417 s: The way is open", "| time=0.023417s;;;0 name_lookup=0.000100s;;;0 "
                                                         "tcp_connect=0.000100s;;;0 greeting=0.000100s;;;0 "
                                                         "login=0.000100s;;;0\n"}},
      {"ok within the thresholds", {Success(499000)}, t, kNagiosOk, {"time=0.499000s;0.500;2.000;0"}},
      {"warning above it", {Success(500001)}, t, kNagiosWarning, {"VELMORCHECK WARNING - 0.500001 s (warning above 0.500 s)"}},
      {"critical above it", {Success(2500000)}, t, kNagiosCritical, {"VELMORCHECK CRITICAL - 2.500000 s (critical above 2.000 s)"}},
      {"the slowest attempt is judged",
       {Success(1000), Success(600000), Success(2000)},
       t,
       kNagiosWarning,
       {"VELMORCHECK WARNING - 3/3 attempts succeeded, 0.600000 s"}},
      {"through a proxy the proxy's reply is timed",
       {Success(1000, true)},
       {},
       kNagiosOk,
       {" proxy_reply=0.000100s;;;0 "}},
      {"a failure is critical, whatever the time",
       {Failure(Stage::tcp_connect, Cause::refused)},
       t,
       kNagiosCritical,
       {"VELMORCHECK CRITICAL - refused: ", "| time=U name_lookup=0.000100s;;;0 tcp_connect=U ",
        "\nAllow outbound TCP from this computer to 192.0.2.44:3306"}},
      {"one failure in a run is critical",
       {Success(1000), Failure(Stage::tcp_connect, Cause::refused), Success(1000),
        Failure(Stage::tcp_connect, Cause::refused), Failure(Stage::greeting, Cause::deadline)},
       {},
       kNagiosCritical,
       {"VELMORCHECK CRITICAL - 2/5 attempts succeeded, failures: refused 2, deadline 1; refused: ",
        "| time=0.001000s;;;0"}},
      {"a | from the network stays out of the performance data",
       {Failure(Stage::proxy_reply, Cause::proxy_status, "HTTP/1.1 407 a|b", true)},
       {},
       kNagiosCritical,
       {"VELMORCHECK CRITICAL - proxy_auth_required: ", "\"HTTP/1.1 407 a/b\""}},
      {"rejected settings are unknown",
       {Rejected()},
       t,
       kNagiosUnknown,
       {"VELMORCHECK UNKNOWN - settings_rejected: Invalid connection parameter value:  Proxy Port=abc  'abc' is not "
        "a valid integer value\n"}},
      {"interrupted before an attempt ended", {}, {}, kNagiosUnknown, {"VELMORCHECK UNKNOWN - interrupted"}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The run counts as interrupted exactly when a case has no reports, which is the only way to
    // reach the "interrupted" case.
    const PluginOutput out = Render(tc.reports, tc.thresholds, tc.reports.empty()).nagios;
    EXPECT_EQ(out.exitCode, tc.exitCode) << out.text;
    // Each expected part need only appear somewhere in the text, in any order.
    for (const std::string& part : tc.has) EXPECT_NE(out.text.find(part), std::string::npos) << out.text;
    ExpectPluginGrammar(out.text);
  }
}

// Every sample belongs to a family named velmorcheck_..., announced by its
// HELP and TYPE before its first sample.
std::map<std::string, std::string> Samples(const std::string& text) {
  // samples maps a whole series, name with its labels, to its value; types maps a family name to
  // its TYPE.
  std::map<std::string, std::string> samples;
  std::map<std::string, std::string> types;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // HELP lines are skipped without being checked.
    if (line.rfind("# HELP ", 0) == 0) continue;
    if (line.rfind("# TYPE ", 0) == 0) {
      // substr(7) drops the "# TYPE " prefix, leaving the family name and its type.
      std::istringstream t(line.substr(7));
      std::string name, type;
      t >> name >> type;
      EXPECT_EQ(name.rfind("velmorcheck_", 0), 0u) << line;
      types[name] = type;
      continue;
    }
    // The value follows the last blank, so a label value that contains blanks stays inside the
    // series key.
    const auto space = line.rfind(' ');
    const std::string series = line.substr(0, space);
    std::string family = series.substr(0, series.find('{'));
    for (const char* suffix : {"_sum", "_count"}) {
      const std::string s = suffix;
      // A _sum or _count sample belongs to its summary's family, but the suffix is cut only when a
      // family of the shorter name already has a TYPE; for example
      // velmorcheck_attempt_duration_seconds_sum becomes velmorcheck_attempt_duration_seconds.
      if (family.ends_with(s) && types.count(family.substr(0, family.size() - s.size()))) {
        family.resize(family.size() - s.size());
      }
    }
    // types only grows as lines are read, so a sample that comes before its family's TYPE line
    // fails here.
    EXPECT_TRUE(types.count(family)) << "no TYPE before " << line;
    samples[series] = line.substr(space + 1);
  }
  return samples;
}

TEST(PrometheusReport, SuccessFailuresAndDurations) {
  // Three proxy attempts of 2, 4 and 3 ms: median 3 ms, quantile 1 is the maximum 4 ms, the sum is
  // 9 ms, and each attempt timed a proxy_reply.
  const auto ok = Samples(Render({Success(2000, true), Success(4000, true), Success(3000, true)}).prometheus);
  EXPECT_EQ(ok.at("velmorcheck_success"), "1");
  EXPECT_EQ(ok.at("velmorcheck_attempts"), "3");
  EXPECT_EQ(ok.at("velmorcheck_attempt_duration_seconds{quantile=\"0.5\"}"), "0.003000");
  EXPECT_EQ(ok.at("velmorcheck_attempt_duration_seconds{quantile=\"1\"}"), "0.004000");
  EXPECT_EQ(ok.at("velmorcheck_attempt_duration_seconds_sum"), "0.009000");
  EXPECT_EQ(ok.at("velmorcheck_step_duration_seconds_count{step=\"proxy_reply\"}"), "3");
  // The fixed clock from Render, written with three decimals.
  EXPECT_EQ(ok.at("velmorcheck_last_run_timestamp_seconds"), "1700000000.000");

  // One success, two refused connects and one rejected setting make success 0; the rejected
  // attempt is counted under the settings step with its own cause and diagnosis labels.
  const auto failed = Samples(Render({Success(2000), Failure(Stage::tcp_connect, Cause::refused),
                                      Failure(Stage::tcp_connect, Cause::refused), Rejected()})
                                  .prometheus);
  EXPECT_EQ(failed.at("velmorcheck_success"), "0");
  EXPECT_EQ(failed.at("velmorcheck_failed_attempts{cause=\"refused\",step=\"tcp_connect\",diagnosis=\"refused\"}"),
            "2");
  EXPECT_EQ(failed.at("velmorcheck_failed_attempts{cause=\"settings_rejected\",step=\"settings\","
                      "diagnosis=\"settings_rejected\"}"),
            "1");
  // Directly there is no proxy's reply to time.
  EXPECT_FALSE(failed.count("velmorcheck_step_duration_seconds_count{step=\"proxy_reply\"}"));

  // A run interrupted before any attempt still reports success and attempts, both as 0.
  const auto none = Samples(Render({}, {}, true).prometheus);
  EXPECT_EQ(none.at("velmorcheck_success"), "0");
  EXPECT_EQ(none.at("velmorcheck_attempts"), "0");
}

// Over TLS: the handshake is a timed step in both formats, the plugin line
// names the protocol and the certificate's end, and the metrics carry the
// certificate's facts as labels, escaped whatever the certificate says,
// and its end as a timestamp.
TEST(MonitorReport, TlsHandshake) {
  // Success(3000) ends its steps at 100, 200, 300, 400 and 500 µs; inserting at index 3 puts the
  // handshake at 250 µs between tcp_connect and greeting.
  AttemptReport r = Success(3000);
  r.context.tls = true;
  db::tls::HandshakeInfo info;
  info.protocol = "TLSv1.3";
  info.cipher = "TLS_AES_256_GCM_SHA384";
  // The subject holds a quote and a backslash, which the metrics must escape inside a label value.
  info.certificate = {"CN=db \"quoted\" \\ name", "CN=Maker CA", {"licenc.example.hu"}, "2026-01-01T00:00:00Z",
                      "2027-01-01T00:00:00Z", "AB:CD"};
  info.pinnedCa = true;
  info.verdict = db::tls::Verdict::trusted;
  StepRecord handshake = Step(Stage::tls_handshake, 250);
  handshake.event.tls = info;
  r.result.steps.insert(r.result.steps.begin() + 3, handshake);
  r.diagnosis = Diagnose(r.result, r.context, Language::en);
  const Rendered out = Render({r});

  EXPECT_EQ(out.nagios.exitCode, kNagiosOk);
  ExpectPluginGrammar(out.nagios.text);
  EXPECT_NE(out.nagios.text.find("(TLSv1.3 TLS_AES_256_GCM_SHA384, certificate valid until 2027-01-01T00:00:00Z)"),
            std::string::npos)
      << out.nagios.text;
  EXPECT_NE(out.nagios.text.find(" tls_handshake="), std::string::npos) << out.nagios.text;
  // A clear attempt has no handshake to time.
  EXPECT_EQ(Render({Success(3000)}).nagios.text.find("tls_handshake"), std::string::npos);

  const auto samples = Samples(out.prometheus);
  // The certificate's end date comes out as whole seconds since the Unix epoch.
  EXPECT_EQ(samples.at("velmorcheck_tls_certificate_not_after_timestamp_seconds"), "1798761600");
  bool info_seen = false;
  for (const auto& [name, value] : samples) {
    if (name.rfind("velmorcheck_tls_info{", 0) != 0) continue;
    info_seen = true;
    EXPECT_EQ(value, "1");
    // The quote and the backslash each appear preceded by a backslash in the label.
    EXPECT_NE(name.find("subject=\"CN=db \\\"quoted\\\" \\\\ name\""), std::string::npos) << name;
    EXPECT_NE(name.find("verifiedBy=\"the pinned CA\""), std::string::npos) << name;
    EXPECT_NE(name.find("verdict=\"trusted\""), std::string::npos) << name;
  }
  EXPECT_TRUE(info_seen) << out.prometheus;
  EXPECT_TRUE(samples.count("velmorcheck_step_duration_seconds_count{step=\"tls_handshake\"}")) << out.prometheus;
}

}  // namespace
}  // namespace velmor::cli
