#pragma once
// What an attempt's outcome means and which rule to ask for, from the
// structured results of the database client (stage, cause, OS error, the
// proxy's status line and schemes, the server's error code) and the steps
// that succeeded, never from message text. A pure function: no I/O.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/CheckAttempt.h"
#include "cli/CliOptions.h"
#include "common/Text.h"

namespace velmor::cli {

enum class DiagnosisCode {
  ok,
  settings_rejected,
  // Direct, before any byte of the database protocol.
  name_not_found,
  name_lookup_failed,
  refused,
  no_answer,
  network_error,
  // The proxy.
  proxy_unreachable,
  proxy_no_reply,
  proxy_not_http,
  proxy_denies_port,
  proxy_auth_required,
  proxy_auth_rejected,
  proxy_auth_unsupported,
  proxy_upstream_failed,
  proxy_other_status,
  // Connected (directly or through the tunnel), then the database protocol.
  closed_before_greeting,
  no_greeting,
  not_mysql,
  server_refused_connection,
  login_refused,
  unknown_database,
  unsupported_auth,
  login_interrupted,
  protocol_error,
  // Logged in, then what the check asked of the session.
  transfer_stalled,  // the stream stopped, the connection still open, until the read limit
  transfer_cut,      // closed or reset in the middle of the transfer
  transfer_refused,  // the server answered the transfer's query with an error
  idle_cut,          // the session did not survive the idle time
  deadline,      // the whole attempt took longer than --deadline
  // Not an attempt's: the system's proxy configuration script could not be
  // fetched or run, so there was no answer to try (DiagnoseScriptFailure).
  proxy_script_failed,
  client_error,  // stays last: the tables of names and rules check against it
};
inline constexpr DiagnosisCode kLastDiagnosisCode = DiagnosisCode::client_error;

// The stable name used in JSON and in the text report ("no_answer").
std::string_view CodeName(DiagnosisCode code);

// What the attempt was: the build's server and the proxy that was used.
struct DiagnosisContext {
  Text serverHost;
  Text serverIp;  // as the window shows it
  std::uint16_t serverPort = 0;
  Text user;  // the check's account (not secret; its password is)
  Text database;
  bool viaProxy = false;
  Text proxyHost;                 // trimmed, as used
  std::int32_t proxyPort = 0;     // as the connection read it
  bool proxyCredentials = false;  // a proxy user name went with CONNECT
  Text systemEntry;               // --system-proxy: the entry of the system's answer tried ("PROXY a:1", "DIRECT")
  long long connectLimitSeconds = 15;
  long long readLimitSeconds = 15;
  std::chrono::milliseconds deadline{0};  // the whole attempt's; 0: none
  // What the check asked of the session after the login.
  std::uint64_t transferBytes = 0;                // --transfer; 0: none
  std::optional<std::chrono::milliseconds> hold;  // --hold
};

struct Diagnosis {
  DiagnosisCode code = DiagnosisCode::ok;
  Text summary;  // what happened, in plain words
  Text rule;     // what to change, or to ask for
};

DiagnosisCode Classify(const AttemptResult& attempt, const DiagnosisContext& context);
Diagnosis Diagnose(const AttemptResult& attempt, const DiagnosisContext& context, Language language);

// The system's proxy configuration script could not be used: `url` is the
// script's (or how automatic detection found none), `source` the setting
// that names it, `problem` what went wrong.
Diagnosis DiagnoseScriptFailure(TextView url, TextView source, TextView problem, const DiagnosisContext& context,
                                Language language);

// The time limit that ran for the failed stage: the connect limit while
// looking up and connecting, the read limit after.
long long LimitSeconds(const db::ConnectFailure& failure, const DiagnosisContext& context);

// The HTTP status code of a status line ("HTTP/1.1 407 ..." gives 407), 0
// when it has none.
int StatusCode(std::string_view statusLine);

}  // namespace velmor::cli
