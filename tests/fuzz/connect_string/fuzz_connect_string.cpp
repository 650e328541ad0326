// Arbitrary bytes as a connect string: the parser must never crash, and must
// either give settings or one of its four messages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/Exception.h"
#include "dbclient/ConnectString.h"
#include "dbclient/TUniConnection.h"

namespace {

using velmor::Text;
using velmor::TextView;
using velmor::db::ConnectStringFault;

bool StartsWith(TextView s, TextView prefix) { return s.substr(0, prefix.size()) == prefix; }

bool IsOneOfTheFourMessages(const velmor::db::ConnectStringError& e) {
  const velmor::Text message = e.Message();
  const TextView m = message;
  switch (e.fault) {
    case ConnectStringFault::name_missing:
      return m == u"Connection parameter name missing";
    case ConnectStringFault::added_twice:
      return StartsWith(m, u"Connection parameter cannot be added twice: ") &&
             m.size() > TextView(u"Connection parameter cannot be added twice: ").size();
    case ConnectStringFault::name_unknown:
      return StartsWith(m, u"Connection parameter name is unknown: ") &&
             m.size() > TextView(u"Connection parameter name is unknown: ").size();
    case ConnectStringFault::invalid_value:
      return StartsWith(m, u"Invalid connection parameter value:\r\n") &&
             (m.ends_with(u"' is not a valid integer value") ||
              m.ends_with(u"' is not a valid boolean value"));
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text text = velmor::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  velmor::db::ConnectionSettings start;
  start.proxy.hostName = u"kept";
  const auto result = velmor::db::ApplyConnectString(text, start);
  if (result.error && !IsOneOfTheFourMessages(*result.error)) std::abort();
  // Assigning the same text again changes nothing: the general settings are
  // reset first, and the proxy settings it names are set to the same values.
  if (!result.error) {
    const auto again = velmor::db::ApplyConnectString(text, result.settings);
    if (again.error || !(again.settings == result.settings)) std::abort();
  }
  // The component agrees with the parser, and a rejected text leaves its
  // settings as they were.
  velmor::db::TUniConnection connection;
  connection.SetPooling(true);
  connection.SetProxyHostName(u"kept");
  const velmor::db::ConnectionSettings before = connection.Settings();
  try {
    connection.SetConnectString(text);
    if (result.error || !(connection.Settings() == result.settings)) std::abort();
  } catch (const velmor::Exception& e) {
    if (!result.error || e.Message() != result.error->Message()) std::abort();
    if (!(connection.Settings() == before)) std::abort();
  }
  return 0;
}
