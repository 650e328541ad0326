#pragma once
// What a run of the console check found, as every output reads it: the
// attempts with their diagnoses, what the window would show, and the run's
// one verdict. The text report, the JSON, the plugin line and the metrics
// all render a CheckDescription and decide nothing about the result
// themselves, so they cannot disagree.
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
  // --both: the direct attempt that the proxy's way is compared with.
  bool directSide = false;
  // An entry of the system's proxy list that failed before a later one got
  // through: it does not fail the check, as a browser's retry does not, but
  // every program on this computer waits for it first.
  bool superseded = false;
};

// Exit codes: 0 the check succeeded, 1 it failed, 2 the settings were
// rejected, 3 a usage error.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitSettingsRejected = 2;
inline constexpr int kExitUsage = 3;

// The run's one verdict.
enum class Verdict {
  ok,                 // every attempt that counts got through
  warning,            // it got through, but only after dead entries of the system's proxy list
  failed,             // an attempt that counts failed, or the proxy script could not be used
  settings_rejected,  // the connection rejected the settings: no way was tried
  interrupted,        // interrupted before an attempt ended: nothing to judge
};
inline constexpr Verdict kLastVerdict = Verdict::interrupted;
// "warning", as in the JSON.
std::string_view VerdictName(Verdict verdict);
int ExitCodeOf(Verdict verdict);

// What the window shows at the end of an attempt: its result line and
// message box, or, when the connection rejected the settings, the error box
// with the connect string's message.
struct WindowShows {
  bool settingsRejected = false;
  Text result;   // empty when settingsRejected
  Text message;  // lines joined by CR LF
};

// One attempt as every format reads it: the facts, their stable names, what
// the window shows.
struct AttemptDescription {
  const AttemptReport& report;
  std::string_view outcome;                // OutcomeName
  const StepRecord* failedStep = nullptr;  // the step that failed, when the attempt got to one
  WindowShows window;
  std::string_view diagnosis;  // CodeName
};
AttemptDescription Describe(const AttemptReport& report);

// The whole check: the server, what --system-proxy found, each attempt, and
// the verdict; `run` when the run repeated its attempt or was interrupted.
struct CheckDescription {
  const DiagnosisContext& server;
  const std::optional<SystemProxy>& systemProxy;
  std::vector<AttemptDescription> attempts;
  Verdict verdict = Verdict::ok;
  int exitCode = kExitOk;
  // The attempt that speaks for the run: the first that failed and counts,
  // or for a warning the first dead entry; none for ok, a broken proxy
  // script or an interrupt before any attempt ended.
  std::optional<std::size_t> speaker;
  // Its diagnosis code, "proxy_script_failed", or "ok".
  std::string_view diagnosis;
  // Entries of the system's list that failed before one got through.
  std::vector<std::size_t> deadEntries;
  // The attempts went through the entries of the system's proxy list one
  // by one, not through one way again and again.
  bool entryByEntry = false;
  const RunSummary* run = nullptr;

  const AttemptDescription* Speaker() const { return speaker ? &attempts[*speaker] : nullptr; }
};
CheckDescription Describe(const std::vector<AttemptReport>& reports, const std::optional<SystemProxy>& systemProxy,
                          const DiagnosisContext& server, const RunSummary* run = nullptr);

}  // namespace velmor::cli
