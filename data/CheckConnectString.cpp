#include "data/CheckConnectString.h"

#include <string>

#include "common/BuildSettings.h"

namespace velmor::Adatok {

namespace {
Text Decimal(unsigned value) {
  const std::string digits = std::to_string(value);
  return Text(digits.begin(), digits.end());
}

void AppendPair(Secret& out, TextView key, TextView value) {
  if (value.empty()) return;
  out.Append(key);
  out.Append(value);
}
}  // namespace

Secret BaseConnectString() {
  const BuildSettings& b = GetBuildSettings();
  Secret s(u"Provider Name=MySQL;User ID=");
  s.Append(b.dbUser);
  s.Append(u";Password=");
  s.Append(b.dbPassword);
  s.Append(u";Data Source=");
  s.Append(b.serverHost);
  s.Append(u";Database=");
  s.Append(b.dbName);
  s.Append(u";Port=");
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
