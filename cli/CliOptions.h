#pragma once
// The console check's command line. Parsing is a pure function of the
// parameters so every rule can be tested without a process.
#include <optional>
#include <vector>

#include "common/Text.h"

namespace velmor::cli {

enum class Language { hu, en };

struct CliOptions {
  // As typed, like the window's edits: an empty value adds no pair.
  std::optional<Text> proxyHost;
  std::optional<Text> proxyPort;
  std::optional<Text> proxyUser;
  bool proxyPasswordStdin = false;  // the first line of standard input
  bool systemProxy = false;         // the proxy the user has configured
  bool both = false;                // direct and through the proxy
  bool json = false;
  bool help = false;
  bool version = false;
  Language language = Language::hu;  // like the window
};

enum class UsageFault {
  unknown_option,       // arg: the option as written, without any "=value"
  missing_value,        // arg: the option
  repeated_option,      // arg: the option
  bad_language,         // arg: the value given to --lang
  unexpected_argument,  // arg: its position (1-based); the text itself may be a secret typed by mistake
  password_on_command_line,
  system_proxy_and_proxy_host,  // arg: the explicit option that conflicts
  both_without_proxy,
};

struct UsageError {
  UsageFault fault;
  Text arg;
};

struct ParsedCommandLine {
  CliOptions options;               // meaningful when !error
  std::optional<UsageError> error;  // the first fault, left to right
  // The language asked for, even when a later parameter is faulty, so the
  // complaint comes in it.
  Language language = Language::hu;
};

// `params` are parameters 1..n. Options take their value as the next
// parameter or after "=" ("--proxy-port 8080", "--proxy-port=8080").
ParsedCommandLine ParseCommandLine(const std::vector<Text>& params);

}  // namespace velmor::cli
