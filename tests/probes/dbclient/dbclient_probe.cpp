// dbclient-probe: drives the connection component from the command line so
// tests (and people) can compare its behaviour byte for byte on every platform.
//
//   dbclient-probe parse    reads a connect string (UTF-8) from standard input,
//                           assigns it to a fresh connection and prints the
//                           eleven settings as Key=value lines; exit 0.
//   dbclient-probe connect [connect-ms [read-ms]]
//                           assigns it likewise, then Connect and Disconnect;
//                           prints "connected" (exit 0) or "failed: <message>"
//                           (exit 1).
// A rejected connect string prints "error: <message>", exit 2.
// This is a test fixture: it prints the passwords it was given, and is never shipped.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "common/Entry.h"
#include "common/Exception.h"
#include "common/ProcessInfo.h"
#include "common/Text.h"
#include "dbclient/DatabaseError.h"
#include "dbclient/TAccessUniProvider.h"
#include "dbclient/TMySQLUniProvider.h"
#include "dbclient/TPostgreSQLUniProvider.h"
#include "dbclient/TUniConnection.h"
#include "tests/probes/BinaryStdout.h"

namespace {

using velmor::Text;
using velmor::db::TUniConnection;

std::string ReadStdin() {
#if defined(_WIN32)
  // No CR LF translation and no end at ^Z: the bytes exactly as sent.
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  std::string bytes;
  char buf[4096];
  std::size_t got = 0;
  while ((got = std::fread(buf, 1, sizeof buf, stdin)) > 0) bytes.append(buf, got);
  return bytes;
}

std::string Settings(const TUniConnection& c) {
  std::string out;
  const auto text = [&out](const char* key, const Text& value) {
    out += key;
    out += '=';
    out += velmor::ToUtf8(value);
    out += '\n';
  };
  const auto number = [&out](const char* key, std::int32_t value) {
    out += key;
    out += '=';
    out += std::to_string(value);
    out += '\n';
  };
  text("Provider Name", c.ProviderName());
  text("User ID", c.Username());
  text("Password", Text(c.Password().Reveal()));
  text("Data Source", c.Server());
  text("Database", c.Database());
  number("Port", c.Port());
  out += c.LoginPrompt() ? "Login Prompt=True\n" : "Login Prompt=False\n";
  text("Proxy Host Name", c.ProxyHostName());
  number("Proxy Port", c.ProxyPort());
  text("Proxy User Name", c.ProxyUserName());
  text("Proxy Password", Text(c.ProxyPassword().Reveal()));
  return out;
}

int Usage() {
  std::fputs("usage: dbclient-probe parse | connect [connect-ms [read-ms]]  (connect string on stdin)\n",
             stderr);
  return 64;
}

}  // namespace

int VelmorMain(int argc, char** argv) {
  const velmor::ProcessInfo info = velmor::ReadProcessInfo(argc, argv);
  const auto param = [&info](std::size_t i) {
    return i < info.params.size() ? velmor::ToUtf8(info.params[i]) : std::string();
  };
  const std::string command = param(0);
  if (command != "parse" && command != "connect") return Usage();

  velmor::db::TMySQLUniProvider mysql;
  velmor::db::TPostgreSQLUniProvider postgresql;
  velmor::db::TAccessUniProvider access;
  TUniConnection connection;
  if (command == "connect") {
    velmor::db::TimeLimits limits;
    if (info.params.size() > 1) limits.connect = std::chrono::milliseconds(std::atoi(param(1).c_str()));
    if (info.params.size() > 2) limits.read = std::chrono::milliseconds(std::atoi(param(2).c_str()));
    connection.SetLimits(limits);
  }

  try {
    connection.SetConnectString(velmor::FromUtf8(ReadStdin()));
  } catch (const velmor::Exception& e) {
    velmor::probes::WriteStdout("error: " + velmor::ToUtf8(e.Message()) + "\n");
    return 2;
  }
  if (command == "parse") {
    velmor::probes::WriteStdout(Settings(connection));
    return 0;
  }
  try {
    connection.Connect();
    connection.Disconnect();
  } catch (const velmor::Exception& e) {
    velmor::probes::WriteStdout("failed: " + velmor::ToUtf8(e.Message()) + "\n");
    return 1;
  }
  velmor::probes::WriteStdout("connected\n");
  return 0;
}
