#include "cli/CheckAttempt.h"

#include <utility>

#include "common/Exception.h"
#include "data/CheckConnectString.h"
#include "dbclient/ConnectString.h"
#include "dbclient/DatabaseError.h"

namespace velmor::cli {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds Since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// The connect string hides what a ";" split off a password only up to the
// next key it knows; the console check knows the password typed and hides
// any key or value of the rejected text that is part of it.
Text RejectionMessage(db::ConnectStringError error, const Secret& password) {
  const TextView typed = password.Reveal();
  const auto semicolon = typed.find(u';');
  if (semicolon != TextView::npos) {
    const TextView repeated = error.fault == db::ConnectStringFault::invalid_value ? error.value : error.key;
    if (!repeated.empty() && typed.substr(semicolon + 1).find(repeated) != TextView::npos) error.hidden = true;
  }
  return error.Message();
}

}  // namespace

bool ProxyInput::UsesProxy() const { return !AllBlank(host); }

AttemptResult RunAttempt(db::TUniConnection& connection, const ProxyInput& proxy,
                         const std::function<void(const StepRecord&)>& onStep) {
  AttemptResult result;
  Clock::time_point start = Clock::now();
  const auto record = [&result, &onStep, &start](StepRecord step) {
    step.at = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    result.steps.push_back(std::move(step));
    if (onStep) onStep(result.steps.back());
  };

  // The window's order: Disconnect, assign the connect string, then the attempt.
  connection.Disconnect();
  Secret connectString = Adatok::BaseConnectString();
  connectString.Append(Adatok::ProxyPairs(proxy.host, proxy.port, proxy.user, proxy.password.Reveal()).Reveal());
  try {
    connection.SetConnectString(connectString.Reveal());
  } catch (const db::ConnectStringRejected& e) {
    result.outcome = Outcome::settings_rejected;
    result.settingsMessage = RejectionMessage(e.Error(), proxy.password);
    return result;
  }

  start = Clock::now();
  connection.SetStepObserver([&record](const db::StepEvent& event) { record(StepRecord{event, true}); });
  try {
    connection.Connect();
    // Quitting belongs to the attempt: the window disconnects at once too.
    connection.Disconnect();
    StepRecord quit;
    quit.event.stage = db::Stage::quit;
    quit.event.elapsed = Since(start);
    record(std::move(quit));
    result.outcome = Outcome::success;
  } catch (const db::DatabaseError& e) {
    result.outcome = Outcome::failed;
    result.failure = e.Failure();
    StepRecord failed;
    failed.event.stage = e.Failure().stage;
    failed.event.elapsed = Since(start);
    failed.ok = false;
    record(std::move(failed));
  } catch (const Exception& e) {
    // Every failure of Connect is a DatabaseError; anything else of the
    // general class is still a failed attempt, as the window counts it.
    db::ConnectFailure f;
    f.clientMessage = ToUtf8(e.Message());
    result.outcome = Outcome::failed;
    result.failure = std::move(f);
    StepRecord failed;
    failed.event.elapsed = Since(start);
    failed.ok = false;
    record(std::move(failed));
  }
  connection.SetStepObserver(nullptr);
  result.duration = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(result.duration);
  return result;
}

}  // namespace velmor::cli
