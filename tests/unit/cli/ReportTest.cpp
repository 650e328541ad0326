/*
 * Tests the text report, the JSON report and the exit code that Describe derives for a run. It
 * covers the elapsed-time prefix of a progress line in each language and how the outcomes of
 * several attempts combine into one exit code. It also checks the text of a failed attempt up to
 * its diagnosis and the single JSON object for a run, which must hold no password.
 */
#include <gtest/gtest.h>

#include "cli/JsonReport.h"
#include "cli/Report.h"
#include "cli/TextReport.h"

namespace velmor::cli {
namespace {

// An elapsed time in milliseconds and the line prefix expected in Hungarian and in English.
struct ElapsedCase {
  long long ms;
  const char* hu;
  const char* en;
};

// Seconds with milliseconds, right-aligned to three digits, a decimal comma in Hungarian.
TEST(TextReport, ElapsedTimes) {
  // The seconds are padded to three places but not cut: 1234567 ms gives 1234,567 s, which widens
  // the bracket.
  const ElapsedCase cases[] = {
      {0, "[  0,000 s] ", "[  0.000 s] "},      {7, "[  0,007 s] ", "[  0.007 s] "},
      {1234, "[  1,234 s] ", "[  1.234 s] "},   {15002, "[ 15,002 s] ", "[ 15.002 s] "},
      {123450, "[123,450 s] ", "[123.450 s] "}, {1234567, "[1234,567 s] ", "[1234.567 s] "},
  };
  DiagnosisContext c;
  for (const ElapsedCase& tc : cases) {
    SCOPED_TRACE(tc.ms);
    StepRecord quit;
    quit.event.stage = db::Stage::quit;
    quit.event.elapsed = std::chrono::milliseconds(tc.ms);
    // rfind with position 0 only tests whether the line starts with the prefix.
    EXPECT_EQ(TextReport(Language::hu).Progress(quit, {}, c).rfind(tc.hu, 0), 0u);
    EXPECT_EQ(TextReport(Language::en).Progress(quit, {}, c).rfind(tc.en, 0), 0u);
  }
}

AttemptReport Report(Outcome outcome) {
  AttemptReport r;
  r.result.outcome = outcome;
  return r;
}

TEST(Report, ExitCodes) {
  struct Case {
    const char* name;
    std::vector<Outcome> outcomes;
    int code;
  };
  // Across attempts a rejected setting's 2 wins over a failure's 1, and a failure wins over a
  // success's 0.
  const Case cases[] = {
      {"success", {Outcome::success}, 0},
      {"failed", {Outcome::failed}, 1},
      {"settings rejected", {Outcome::settings_rejected}, 2},
      {"both ways, one failed", {Outcome::success, Outcome::failed}, 1},
      {"both ways, direct failed and the proxy settings rejected", {Outcome::failed, Outcome::settings_rejected}, 2},
      {"both ways work", {Outcome::success, Outcome::success}, 0},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    std::vector<AttemptReport> reports;
    for (Outcome o : tc.outcomes) reports.push_back(Report(o));
    const DiagnosisContext server;
    EXPECT_EQ(Describe(reports, std::nullopt, server).exitCode, tc.code);
  }
}

// The failed step's line, then the window's texts with their CR LF turned
// into the report's line breaks, then the diagnosis.
TEST(TextReport, FailedAttemptInEnglish) {
  AttemptReport r = Report(Outcome::failed);
  db::ConnectFailure f;
  f.stage = db::Stage::tcp_connect;
  f.cause = db::Cause::timed_out;
  f.clientMessage = "no answer from localhost:33306 within 15 s";
  r.result.failure = f;
  StepRecord failed;
  failed.event.stage = f.stage;
  failed.event.elapsed = std::chrono::milliseconds(15003);
  failed.ok = false;
  r.result.steps.push_back(failed);
  r.context.connectLimitSeconds = 15;
  // The diagnosis is set directly, so only its layout is tested here and not how it is chosen.
  r.diagnosis = {DiagnosisCode::no_answer, u"S.", u"R."};

  const std::string out = TextReport(Language::en).Outcome(r);
  EXPECT_EQ(out.rfind("[ 15.003 s] TCP connection: FAILED, no answer within 15 s\n"
                      "             details: no answer from localhost:33306 within 15 s\n\n"
                      "The window shows:\nSIKERTELEN kapcsol\xc3\xb3\x64\xc3\xa1s!\n\nEz az ",
                      0),
            0u)
      << out;
  // Every CR LF from the window's text must become a plain line break.
  EXPECT_EQ(out.find('\r'), std::string::npos);
  EXPECT_TRUE(out.ends_with("\n\nDiagnosis (no_answer): S.\nRule to ask for: R.\n")) << out;
}

TEST(JsonReport, OneObjectWithTheDiagnosisOfTheFirstFailure) {
  std::vector<AttemptReport> reports = {Report(Outcome::success), Report(Outcome::failed)};
  reports[0].diagnosis.code = DiagnosisCode::ok;
  reports[1].diagnosis.code = DiagnosisCode::proxy_denies_port;
  reports[1].route.viaProxy = true;
  reports[1].route.proxyHost = u"p";
  reports[1].route.proxyPort = u"3128";
  const DiagnosisContext server;
  // The run's diagnosis is the failed attempt's code, not the first report's ok, and the exit code
  // is 1; each attempt's route is named.
  const std::string json = JsonReport(Describe(reports, std::nullopt, server));
  EXPECT_TRUE(json.ends_with("\n  \"diagnosis\": \"proxy_denies_port\",\n  \"exitCode\": 1\n}\n")) << json;
  EXPECT_NE(json.find("\"route\": \"direct\""), std::string::npos);
  EXPECT_NE(json.find("\"route\": \"proxy\""), std::string::npos);
  // "assword" matches both capitalisations, so no password field or value may appear.
  EXPECT_EQ(json.find("assword"), std::string::npos);
}

}  // namespace
}  // namespace velmor::cli
