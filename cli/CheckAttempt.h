#pragma once
// One connection attempt exactly as the window makes it: the base connect
// string of the build followed by the proxy pairs, Connect and at once
// Disconnect, on the data module's connection with its 15-s limits. Every
// step is recorded with its time, as it happens.
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "common/Secret.h"
#include "common/Text.h"
#include "dbclient/ConnectFailure.h"
#include "dbclient/TUniConnection.h"
#include "dbclient/StepEvent.h"

namespace velmor::cli {

// The four proxy edits of the window, as typed; an empty one adds no pair.
struct ProxyInput {
  Text host;
  Text port;
  Text user;
  Secret password;

  bool UsesProxy() const;  // the host is not blank: the connection goes through it
};

struct StepRecord {
  db::StepEvent event;  // stage, elapsed and the stage's facts
  bool ok = true;            // false: the stage that failed (the last record)
  // When the record was made, since the attempt started, by the check's
  // own clock: on a LAN whole steps take less than the millisecond the
  // event counts in.
  std::chrono::microseconds at{0};
};

enum class Outcome { success, failed, settings_rejected };

struct AttemptResult {
  Outcome outcome = Outcome::failed;
  std::vector<StepRecord> steps;
  std::optional<db::ConnectFailure> failure;  // failed
  Text settingsMessage;                       // settings_rejected: the connect string's message, no password in it
  std::chrono::milliseconds elapsed{0};
  std::chrono::microseconds duration{0};  // the same, finer

  // What ended a failed attempt; none for a success or rejected settings,
  // which the counts and the metrics name as such.
  std::optional<db::Cause> FailureCause() const {
    if (outcome != Outcome::failed) return std::nullopt;
    return failure ? failure->cause : db::Cause::network_error;
  }
};

// Runs the attempt on `connection`; `onStep` hears of each record as it is
// made (progress lines), before RunAttempt returns.
AttemptResult RunAttempt(db::TUniConnection& connection, const ProxyInput& proxy,
                         const std::function<void(const StepRecord&)>& onStep);

}  // namespace velmor::cli
