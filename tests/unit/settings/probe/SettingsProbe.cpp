// What the program holds of its build settings, and what its base connect
// string gives back once parsed, compared with the bytes settings_test.py
// configured. The expected values come in a file of "name=hex" lines (UTF-8
// bytes in hex); the probe answers "name same" or "name differs" for each,
// never a value (one is a password).
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "common/BuildSettings.h"
#include "common/Text.h"
#include "data/CheckConnectString.h"
#include "dbclient/ConnectString.h"

namespace {

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: settings-probe <expected file>\n", stderr);
    return 3;
  }
  std::map<std::string, std::string> want;
  std::ifstream in(argv[1], std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) want[line.substr(0, eq)] = line.substr(eq + 1);
  }

  using velmor::ToUtf8;
  const velmor::BuildSettings& b = velmor::GetBuildSettings();
  const velmor::Secret base = velmor::Adatok::BaseConnectString();
  const auto parsed = velmor::db::ApplyConnectString(base.Reveal(), {});
  std::map<std::string, std::string> have{
      {"host", Hex(ToUtf8(b.serverHost))},
      {"ip", Hex(ToUtf8(b.serverIp))},
      {"port", Hex(std::to_string(b.serverPort))},
      {"user", Hex(ToUtf8(b.dbUser))},
      {"password", Hex(ToUtf8(b.dbPassword))},
      {"database", Hex(ToUtf8(b.dbName))},
      {"base", Hex(ToUtf8(base.Reveal()))},
      {"tls", Hex(b.tlsRequired ? "true" : "false")},
      {"ca", Hex(b.serverCaPem)},
  };
  if (parsed.error) {
    std::printf("connect string rejected: fault %d\n", static_cast<int>(parsed.error->fault));
  } else {
    const velmor::db::ConnectionSettings& s = parsed.settings;
    have["connect.provider"] = Hex(ToUtf8(s.providerName));
    have["connect.host"] = Hex(ToUtf8(s.server));
    have["connect.port"] = Hex(std::to_string(s.port));
    have["connect.user"] = Hex(ToUtf8(s.username));
    have["connect.password"] = Hex(ToUtf8(s.password.Reveal()));
    have["connect.database"] = Hex(ToUtf8(s.database));
    have["connect.login-prompt"] = Hex(s.loginPrompt ? "true" : "false");
  }
  int differ = 0;
  for (const auto& [name, value] : want) {
    const auto it = have.find(name);
    const bool same = it != have.end() && it->second == value;
    std::printf("%s %s\n", name.c_str(), it == have.end() ? "missing" : same ? "same" : "differs");
    differ += same ? 0 : 1;
  }
  return differ == 0 ? 0 : 1;
}
