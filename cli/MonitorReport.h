#pragma once
// The check as monitoring systems read it, rendered from the same
// description as the text report and the JSON: a monitoring plugin's line
// and exit code (Nagios, Icinga; the Monitoring Plugins development
// guidelines), and the text exposition format of Prometheus for a node
// exporter's textfile collector.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "cli/CliOptions.h"
#include "cli/Report.h"
#include "cli/RunStatistics.h"

namespace velmor::cli {

// The plugin's states, which are its exit codes.
inline constexpr int kNagiosOk = 0;
inline constexpr int kNagiosWarning = 1;
inline constexpr int kNagiosCritical = 2;
inline constexpr int kNagiosUnknown = 3;

struct NagiosThresholds {
  // On the whole attempt's time: above the threshold is WARNING, CRITICAL.
  std::optional<std::chrono::microseconds> warning;
  std::optional<std::chrono::microseconds> critical;
};

struct PluginOutput {
  int exitCode = kNagiosUnknown;
  std::string text;  // "VELMORCHECK OK - ... | perfdata\n", maybe a line of long text after it
};

// A run that made its attempts. With several, the slowest successful
// attempt is judged and every performance value is the run's maximum; any
// failed attempt makes the run CRITICAL; rejected settings are UNKNOWN.
PluginOutput NagiosReport(const CheckDescription& check, const RunSummary& run, const NagiosThresholds& thresholds,
                          Language language);
// No attempt to judge: a usage error, a proxy that cannot be used, an
// interrupt before the first attempt ended. `reason` is one line.
PluginOutput NagiosUnknown(std::string_view reason);

// The metrics of a run (every name begins velmorcheck_, each has its HELP
// and TYPE); `end` is when the check ended.
std::string PrometheusReport(const CheckDescription& check, const RunSummary& run,
                             std::chrono::system_clock::time_point end);

}  // namespace velmor::cli
