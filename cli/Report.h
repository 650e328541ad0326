#pragma once
// The console check's report: progress lines as the steps happen, the
// window's verdict texts, the diagnosis; or the same as one JSON object.
// Pure functions from the results to UTF-8 text with "\n" line ends.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CheckAttempt.h"
#include "cli/CliOptions.h"
#include "cli/Diagnosis.h"
#include "cli/RunStatistics.h"
#include "cli/SystemProxy.h"

namespace velmor::cli {

// How one attempt went out.
struct Route {
  bool viaProxy = false;
  Text proxyHost;            // trimmed, when viaProxy
  Text proxyPort;            // as given
  bool credentials = false;  // Basic credentials went with CONNECT
  std::string proxySource;   // "command line", "https_proxy", ...
};

struct AttemptReport {
  Route route;
  DiagnosisContext context;
  AttemptResult result;
  Diagnosis diagnosis;
  // An entry of the system's proxy list that failed before a later one got
  // through: reported, but it fails the check no more than a browser's retry.
  bool superseded = false;
};

// Exit codes: 0 every attempt succeeded, 1 a check failed, 2 the settings
// were rejected, 3 a usage error.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitSettingsRejected = 2;
inline constexpr int kExitUsage = 3;
int ExitCode(const std::vector<AttemptReport>& reports);

// Stable names, as in the JSON.
std::string_view StageName(db::Stage stage);
std::string_view CauseName(db::Cause cause);
std::string_view OutcomeName(Outcome outcome);
// A kind of failure: its cause, or "settings_rejected".
std::string_view FailureName(const std::optional<db::Cause>& cause);

// What the window shows at the end of an attempt: its result line and
// message box, or, when the connection rejected the settings, the error box
// with the connect string's message.
struct WindowShows {
  bool settingsRejected = false;
  Text result;   // empty when settingsRejected
  Text message;  // lines joined by CR LF
};

// One attempt as every format reads it, built by Describe: the facts, their
// stable names, what the window shows. The text report and the JSON both
// render this and decide nothing about the result themselves.
struct AttemptDescription {
  const AttemptReport& report;
  std::string_view outcome;                // OutcomeName
  const StepRecord* failedStep = nullptr;  // the step that failed, when the attempt got to one
  WindowShows window;
  std::string_view diagnosis;  // CodeName
};
AttemptDescription Describe(const AttemptReport& report);

// The whole check: the server, what --system-proxy found, each attempt, and
// the code of the first attempt that did not succeed ("ok" when none); with
// --count the statistics of the run too.
struct CheckDescription {
  const DiagnosisContext& server;
  const std::optional<SystemProxy>& systemProxy;
  std::vector<AttemptDescription> attempts;
  std::string_view diagnosis;
  int exitCode = kExitOk;
  const RunSummary* run = nullptr;
};
CheckDescription Describe(const std::vector<AttemptReport>& reports, const std::optional<SystemProxy>& systemProxy,
                          const DiagnosisContext& server, int exitCode, const RunSummary* run = nullptr);

class TextReport {
 public:
  explicit TextReport(Language language) : language_(language) {}

  // "Checking host:port (ip) directly" and the like; `index`/`count` number
  // the attempts when there are several.
  std::string Header(const Route& route, const DiagnosisContext& context, int index, int count) const;
  // One line for a step that succeeded; the failed step comes with Outcome.
  std::string Progress(const StepRecord& step, const Route& route, const DiagnosisContext& context) const;
  // The failed step's line (if any), the window's verdict texts, the diagnosis.
  std::string Outcome(const AttemptReport& report) const;
  // After --both: which way works.
  std::string Summary(const std::vector<AttemptReport>& reports) const;
  // --count: what the run will do, said once before the attempts.
  std::string RunHeader(const Route& route, const DiagnosisContext& context, int count,
                        std::chrono::milliseconds interval) const;
  // --count: one line for an attempt that has ended.
  std::string AttemptLine(const AttemptReport& report, int index, int count) const;
  // --count: the statistics at the end (or at an interrupt), then each
  // diagnosis that came up, once, with the attempts it stands for.
  std::string RunSummaryText(const std::vector<AttemptReport>& reports, const RunSummary& run) const;
  std::string Usage(const UsageError& error) const;
  std::string Help() const;

 private:
  std::string Elapsed(std::chrono::milliseconds elapsed) const;
  std::string Millis(Micros time) const;
  Language language_;
};

// The check as one JSON object: JsonReport(Describe(...)).
std::string JsonReport(const CheckDescription& check);
std::string JsonReport(const std::vector<AttemptReport>& reports, const std::optional<SystemProxy>& systemProxy,
                       const DiagnosisContext& server, int exitCode, const RunSummary* run = nullptr);

}  // namespace velmor::cli
