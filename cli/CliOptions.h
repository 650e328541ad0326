#pragma once
// The console check's command line. Parsing is a pure function of the
// parameters so every rule can be tested without a process.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/Text.h"
#include "data/Adatok.h"

namespace velmor::cli {

enum class Language { hu, en };

// What the report looks like: prose, one JSON object, a monitoring plugin's
// line (Nagios, Icinga) or metrics for a node exporter's textfile collector.
enum class Format { text, json, nagios, prometheus };

struct CliOptions {
  // As typed, like the window's edits: an empty value adds no pair.
  std::optional<Text> proxyHost;
  std::optional<Text> proxyPort;
  std::optional<Text> proxyUser;
  bool proxyPasswordStdin = false;  // the first line of standard input
  bool systemProxy = false;         // the proxy the user has configured
  bool both = false;                // direct and through the proxy
  bool json = false;  // format == json (--json or --format json)
  Format format = Format::text;
  bool help = false;
  bool version = false;
  Language language = Language::hu;  // like the window
  // --count: that many attempts, a line for each, statistics at the end.
  // Without it the one attempt is reported step by step.
  std::optional<int> count;
  std::chrono::milliseconds interval{1000};  // between the end of one attempt and the start of the next
  // The whole attempt, as in the window; 0: none. Unless given, it grows by
  // what the session is asked to do: the hold, and TransferAllowance.
  std::chrono::milliseconds deadline{Adatok::kAttemptLimit};
  // --transfer: bytes of result to pull through the session after the
  // login (kMinTransfer .. kMaxTransfer); 0: none.
  std::uint64_t transfer = 0;
  // --hold: idle time after the login (and the transfer), then COM_PING.
  std::optional<std::chrono::milliseconds> hold;
  // Nagios thresholds on the whole attempt's time, to the microsecond the
  // attempts are timed in.
  std::optional<std::chrono::microseconds> warning;
  std::optional<std::chrono::microseconds> critical;
};

inline constexpr std::uint64_t kMinTransfer = 64 * 1024;
inline constexpr std::uint64_t kMaxTransfer = 64 * 1024 * 1024;
// What the default deadline adds for a transfer: 1 s per MiB begun, room
// for a line as slow as 1 MiB/s.
std::chrono::milliseconds TransferAllowance(std::uint64_t bytes);

enum class UsageFault {
  unknown_option,       // arg: the option as written, without any "=value"
  missing_value,        // arg: the option
  repeated_option,      // arg: the option
  bad_language,         // arg: the value given to --lang
  unexpected_argument,  // arg: its position (1-based); the text itself may be a secret typed by mistake
  password_on_command_line,
  system_proxy_and_proxy_host,  // arg: the explicit option that conflicts
  both_without_proxy,
  bad_format,           // arg: the value given to --format
  bad_number,           // arg: the option; its value is not repeated
  bad_threshold,        // arg: --warning or --critical; its value is not repeated
  conflicting_options,  // arg, other: the two options
  thresholds_without_nagios,  // arg: --warning or --critical
  bad_transfer_size,          // arg: the value given to --transfer
};

struct UsageError {
  UsageFault fault;
  Text arg;
  Text other;
};

struct ParsedCommandLine {
  CliOptions options;               // meaningful when !error
  std::optional<UsageError> error;  // the first fault, left to right
  // The language asked for, even when a later parameter is faulty, so the
  // complaint comes in it.
  Language language = Language::hu;
  // Likewise the format, so that a monitoring system gets its own answer.
  Format format = Format::text;
};

// `params` are parameters 1..n. Options take their value as the next
// parameter or after "=" ("--proxy-port 8080", "--proxy-port=8080").
ParsedCommandLine ParseCommandLine(const std::vector<Text>& params);

}  // namespace velmor::cli
