/*
 * Builds the check's connect strings as secrets. The fixed account comes from the build settings,
 * each text value quoted only when needed. The optional proxy pairs are built from the typed
 * values.
 */
#include "data/CheckConnectString.h"

#include <algorithm>
#include <string>

#include "common/BuildSettings.h"

namespace velmor::Adatok {

namespace {
Text Decimal(unsigned value) {
  const std::string digits = std::to_string(value);
  return Text(digits.begin(), digits.end());
}

void AppendPair(Secret& out, TextView key, TextView value) {
  // An empty value adds neither key nor value, so no empty proxy pair appears in the string.
  if (value.empty()) return;
  out.Append(key);
  out.Append(value);
}
}  // namespace

void AppendValue(Secret& out, TextView value) {
  // For example, a;b becomes "a;b" and "x becomes """x"; a quote inside a value that needs no
  // quoting stays as it is.
  const bool quoted = value.starts_with(u'"') || value.find(u';') != TextView::npos;
  if (!quoted) {
    out.Append(value);
    return;
  }
  out.Append(u"\"");
  for (std::size_t from = 0; from < value.size();) {
    // find returns npos after the last quote; clamping it to the size makes the last stretch copy
    // like the others and then ends the loop.
    const std::size_t quote = std::min(value.find(u'"', from), value.size());
    out.Append(value.substr(from, quote - from));
    if (quote == value.size()) break;
    out.Append(u"\"\"");
    from = quote + 1;
  }
  out.Append(u"\"");
}

Secret BaseConnectString() {
  const BuildSettings& b = GetBuildSettings();
  Secret s(u"Provider Name=MySQL;User ID=");
  AppendValue(s, b.dbUser);
  s.Append(u";Password=");
  AppendValue(s, b.dbPassword);
  s.Append(u";Data Source=");
  AppendValue(s, b.serverHost);
  s.Append(u";Database=");
  AppendValue(s, b.dbName);
  s.Append(u";Port=");
  // The port is a plain decimal number and never needs quoting.
  s.Append(Decimal(b.serverPort));
  s.Append(u";Login Prompt=False");
  return s;
}

Secret ProxyPairs(TextView host, TextView port, TextView userName, TextView password) {
  Secret out;
  AppendPair(out, u";Proxy Host Name=", host);
  AppendPair(out, u";Proxy Port=", port);
  AppendPair(out, u";Proxy User Name=", userName);
  AppendPair(out, u";Proxy Password=", password);
  return out;
}

}  // namespace velmor::Adatok
