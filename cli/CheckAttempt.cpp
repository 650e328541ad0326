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

bool IsBlank(char16_t c) { return c <= u' '; }

void ReplaceAll(Text& text, TextView what, TextView with, std::size_t from) {
  if (what.empty()) return;
  for (auto at = text.find(what, from); at != Text::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

}  // namespace

bool ProxyInput::UsesProxy() const {
  for (char16_t c : host) {
    if (!IsBlank(c)) return true;
  }
  return false;
}

Text MaskPasswordTail(Text message, TextView connectString, TextView password) {
  const auto semicolon = password.find(u';');
  if (semicolon == TextView::npos) return message;
  const TextView tail = password.substr(semicolon + 1);
  const db::ConnectStringResult parsed = db::ApplyConnectString(connectString, db::ConnectionSettings{});
  if (!parsed.error) return message;
  static constexpr TextView kMask = u"***";
  switch (parsed.error->fault) {
    case db::ConnectStringFault::name_missing:
      return message;
    case db::ConnectStringFault::added_twice:
    case db::ConnectStringFault::name_unknown: {
      // "...: <key>": the key may be a piece of the password.
      const auto colon = message.rfind(u": ");
      if (colon == Text::npos) return message;
      const TextView key = TextView(message).substr(colon + 2);
      if (!key.empty() && tail.find(key) != TextView::npos) message.replace(colon + 2, Text::npos, kMask);
      return message;
    }
    case db::ConnectStringFault::invalid_value: {
      // Line 2 is "<key>=<value>", line 3 "'<value>' is not a valid integer value".
      const auto line2 = message.find(u"\r\n");
      if (line2 == Text::npos) return message;
      const auto eq = message.find(u'=', line2);
      const auto line3 = message.find(u"\r\n", line2 + 2);
      if (eq == Text::npos || line3 == Text::npos || eq > line3) return message;
      const Text value = message.substr(eq + 1, line3 - eq - 1);
      if (value.empty() || tail.find(value) == TextView::npos) return message;
      ReplaceAll(message, value, kMask, eq + 1);
      return message;
    }
  }
  return message;
}

AttemptResult RunAttempt(db::TUniConnection& connection, const ProxyInput& proxy,
                         const std::function<void(const StepRecord&)>& onStep) {
  AttemptResult result;
  const auto record = [&result, &onStep](StepRecord step) {
    result.steps.push_back(std::move(step));
    if (onStep) onStep(result.steps.back());
  };

  // The window's order: Disconnect, assign the connect string, then the attempt.
  connection.Disconnect();
  Text connectString =
      Adatok::BaseConnectString() + Adatok::ProxyPairs(proxy.host, proxy.port, proxy.user, proxy.password);
  try {
    connection.SetConnectString(connectString);
  } catch (const Exception& e) {
    result.outcome = Outcome::settings_rejected;
    result.settingsMessage = MaskPasswordTail(e.Message(), connectString, proxy.password);
    connectString.assign(connectString.size(), u'\0');
    return result;
  }
  connectString.assign(connectString.size(), u'\0');

  const Clock::time_point start = Clock::now();
  connection.SetStepObserver([&record](const db::net::StepEvent& event) { record(StepRecord{event, true}); });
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
  result.elapsed = Since(start);
  return result;
}

}  // namespace velmor::cli
