#pragma once
// Settings as readable lines, so a failed comparison shows which one differs.
// (Test output only: it prints the passwords.)
#include <string>

#include "dbclient/ConnectionSettings.h"

namespace velmor::db::testing {

inline std::string Dump(const ConnectionSettings& s) {
  std::string out;
  const auto text = [&out](const char* key, const Text& v) {
    out += std::string(key) + "=" + ToUtf8(v) + "\n";
  };
  const auto number = [&out](const char* key, long long v) {
    out += std::string(key) + "=" + std::to_string(v) + "\n";
  };
  text("Provider Name", s.providerName);
  text("User ID", s.username);
  text("Password", Text(s.password.Reveal()));
  text("Data Source", s.server);
  text("Database", s.database);
  number("Port", s.port);
  number("Login Prompt", s.loginPrompt);
  number("Pooling", s.pooling);
  text("Proxy Host Name", s.proxy.hostName);
  number("Proxy Port", s.proxy.port);
  text("Proxy User Name", s.proxy.userName);
  text("Proxy Password", Text(s.proxy.password.Reveal()));
  return out;
}

}  // namespace velmor::db::testing
