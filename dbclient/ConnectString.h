#pragma once
// The connect string: "Key=value" pairs separated by ";", applied all or
// nothing. A pure function of the text and the settings it starts from, so the
// grammar and its four messages can be tested and fuzzed without a connection.
#include <cstdint>
#include <optional>

#include "common/Exception.h"
#include "common/Secret.h"
#include "common/Text.h"
#include "dbclient/ConnectionSettings.h"

namespace velmor::db {

enum class ConnectStringFault {
  name_missing,   // "Connection parameter name missing"
  added_twice,    // "Connection parameter cannot be added twice: %s"
  invalid_value,  // "Invalid connection parameter value:" CR LF key=value CR LF why
  name_unknown,   // "Connection parameter name is unknown: %s"
};

// A rejected connect string: what was wrong and where, as data; Message()
// words it, the one place the four texts are made.
struct ConnectStringError {
  ConnectStringError() = default;
  ConnectStringError(const ConnectStringError&) = default;
  ConnectStringError(ConnectStringError&&) = default;
  ConnectStringError& operator=(const ConnectStringError&) = default;
  ConnectStringError& operator=(ConnectStringError&&) = default;
  // A key or value may be part of a password even when the parser could
  // not tell (a caller that knows the password hides it afterwards): both
  // are wiped when the error goes.
  ~ConnectStringError();

  ConnectStringFault fault = ConnectStringFault::name_missing;
  Text key;    // as written (added_twice, name_unknown); as we spell it (invalid_value)
  Text value;  // invalid_value: trimmed, quotes removed
  Text kind;   // invalid_value: "integer" or "boolean"
  // The text the message would repeat (the key, or for invalid_value the
  // value) is probably the rest of a password that a ";" split: shown as
  // "***" instead, and not kept (that field is empty).
  bool hidden = false;

  // Exactly as the user sees it in the error box.
  Text Message() const;
};

// What assigning a rejected connect string throws: an exception of the
// general class with the error's message, and the error itself.
class ConnectStringRejected : public Exception {
 public:
  explicit ConnectStringRejected(ConnectStringError error) : Exception(error.Message()), error_(std::move(error)) {}
  const ConnectStringError& Error() const noexcept { return error_; }

 private:
  ConnectStringError error_;
};

struct ConnectStringResult {
  ConnectionSettings settings;             // valid when !error
  std::optional<ConnectStringError> error;  // the first fault, in the order below
};

// Applies `text` to a copy of `current`. The general settings go back to their
// defaults first, then "Provider Name" is applied, then the other pairs left to
// right; the proxy settings keep their values unless the text names them.
// Faults are reported in the order they are found: while splitting, left to
// right, an empty key or a repeated key; then a value that does not convert, in
// the order of applying; last, the first unknown key.
// A ";" inside a password splits it, and its tail would turn up in the
// unknown-key or repeated-key message; such a key (one of ours does not
// follow the password) is shown as "***" instead.
ConnectStringResult ApplyConnectString(TextView text, const ConnectionSettings& current);

// A whole number as the connect string writes it: decimal with an optional
// sign, or hexadecimal after "$", "x" or "0x" (no sign); 32-bit signed range.
std::optional<std::int32_t> ParseWholeNumber(TextView text);

// The keys, spelled as messages and probes spell them.
inline constexpr TextView kKeyProviderName = u"Provider Name";
inline constexpr TextView kKeyUserId = u"User ID";
inline constexpr TextView kKeyPassword = u"Password";
inline constexpr TextView kKeyDataSource = u"Data Source";
inline constexpr TextView kKeyDatabase = u"Database";
inline constexpr TextView kKeyPort = u"Port";
inline constexpr TextView kKeyLoginPrompt = u"Login Prompt";
inline constexpr TextView kKeyProxyHostName = u"Proxy Host Name";
inline constexpr TextView kKeyProxyPort = u"Proxy Port";
inline constexpr TextView kKeyProxyUserName = u"Proxy User Name";
inline constexpr TextView kKeyProxyPassword = u"Proxy Password";

}  // namespace velmor::db
