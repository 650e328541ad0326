#include "data/CheckConnectString.h"

#include <string>

#include "common/BuildSettings.h"

namespace velmor::Adatok {

namespace {
Text Decimal(unsigned value) {
  const std::string digits = std::to_string(value);
  return Text(digits.begin(), digits.end());
}

void AppendPair(Text& out, TextView key, TextView value) {
  if (value.empty()) return;
  out += key;
  out += value;
}
}  // namespace

Text BaseConnectString() {
  const BuildSettings& b = GetBuildSettings();
  Text s = u"Provider Name=MySQL;User ID=";
  s += b.dbUser;
  s += u";Password=";
  s += b.dbPassword;
  s += u";Data Source=";
  s += b.serverHost;
  s += u";Database=";
  s += b.dbName;
  s += u";Port=";
  s += Decimal(b.serverPort);
  s += u";Login Prompt=False";
  return s;
}

Text ProxyPairs(TextView host, TextView port, TextView userName, TextView password) {
  Text out;
  AppendPair(out, u";Proxy Host Name=", host);
  AppendPair(out, u";Proxy Port=", port);
  AppendPair(out, u";Proxy User Name=", userName);
  AppendPair(out, u";Proxy Password=", password);
  return out;
}

}  // namespace velmor::Adatok
