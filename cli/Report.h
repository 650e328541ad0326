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
};

std::string_view StageName(db::Stage stage);
std::string_view CauseName(db::Cause cause);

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
  // What --system-proxy found, said before the attempts.
  std::string SystemProxyNote(const SystemProxy& proxy, TextView serverHost) const;
  std::string Usage(const UsageError& error) const;
  std::string Help() const;

 private:
  std::string Elapsed(std::chrono::milliseconds elapsed) const;
  Language language_;
};

std::string JsonReport(const std::vector<AttemptReport>& reports, const std::optional<SystemProxy>& systemProxy,
                       const DiagnosisContext& server, int exitCode);

// Exit codes: 0 every attempt succeeded, 1 a check failed, 2 the settings
// were rejected, 3 a usage error.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitSettingsRejected = 2;
inline constexpr int kExitUsage = 3;
int ExitCode(const std::vector<AttemptReport>& reports);

}  // namespace velmor::cli
