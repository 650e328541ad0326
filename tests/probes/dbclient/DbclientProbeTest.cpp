// Runs dbclient-probe as a process, bytes in and bytes out, so what another
// program (or a person comparing platforms) sees is exactly what is tested:
// binary standard input and output, UTF-8, the message's CR LF kept.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Process.h"

namespace velmor {
namespace {

// One run of the probe: the command, the bytes fed on stdin, the expected exit code and the exact
// stdout.
struct ProbeCase {
  const char* name;
  const char16_t* command;
  std::string input;
  int exitCode;
  std::string output;
};

// The eleven lines, for rows that change only some of them.
std::string Lines(const std::string& provider, const std::string& user, const std::string& password,
                  const std::string& server, const std::string& database, const std::string& port,
                  const std::string& loginPrompt, const std::string& proxyHost, const std::string& proxyPort,
                  const std::string& proxyUser, const std::string& proxyPassword) {
  // Builds the eleven Key=value lines in the probe's print order, each ending in a bare LF.
  return "Provider Name=" + provider + "\nUser ID=" + user + "\nPassword=" + password +
         "\nData Source=" + server + "\nDatabase=" + database + "\nPort=" + port +
         "\nLogin Prompt=" + loginPrompt + "\nProxy Host Name=" + proxyHost + "\nProxy Port=" + proxyPort +
         "\nProxy User Name=" + proxyUser + "\nProxy Password=" + proxyPassword + "\n";
}

// Sets every non-proxy key; rows append proxy pairs after a ';'.
const std::string kBase =
    "Provider Name=MySQL;User ID=zideroraz;Password=Hv4nQe8kTy2Jb;Data Source=db.example.test;"
    "Database=zideroraz_db;Port=3306;Login Prompt=False";

// An unquoted ';' splits the proxy password, and the leftover is reported as an unknown name
// masked as ***. Quoting keeps the ';' in the value, and surrounding blanks are trimmed. The
// $-prefixed port is printed in decimal. Empty input prints the defaults: both ports 0 and Login
// Prompt True.
const ProbeCase kCases[] = {
    {"the tail of a password split at ; is not shown", u"parse",
     kBase + ";Proxy Host Name=proxy;Proxy Port=$1F90;Proxy User Name=J\xc3\xb3zsef;Proxy Password=p;w",
     2, "error: Connection parameter name is unknown: ***\n"},
    {"a quoted password carries its ;", u"parse",
     kBase + ";Proxy Host Name=proxy;Proxy Port=$1F90;Proxy User Name=J\xc3\xb3zsef;Proxy Password=\"p;w\"", 0,
     Lines("MySQL", "zideroraz", "Hv4nQe8kTy2Jb", "db.example.test", "zideroraz_db", "3306", "False", "proxy",
           "8080", "J\xc3\xb3zsef", "p;w")},
    {"base string with proxy pairs", u"parse",
     kBase + ";Proxy Host Name=proxy;Proxy Port=$1F90;Proxy User Name=J\xc3\xb3zsef;Proxy Password= p w ", 0,
     Lines("MySQL", "zideroraz", "Hv4nQe8kTy2Jb", "db.example.test", "zideroraz_db", "3306", "False", "proxy",
           "8080", "J\xc3\xb3zsef", "p w")},
    {"nothing on stdin", u"parse", "", 0, Lines("", "", "", "", "", "0", "True", "", "0", "", "")},
    {"integer message keeps its CR LF", u"parse", kBase + ";Proxy Host Name=p;Proxy Port=abc", 2,
     "error: Invalid connection parameter value:\r\nProxy Port=abc\r\n'abc' is not a valid integer value\n"},
    {"unknown key after a host", u"parse", kBase + ";Proxy Host Name=p;foo", 2,
     "error: Connection parameter name is unknown: foo\n"},
    // Text-mode streams would drop the CR, stop at ^Z, or add a CR to the LF.
    {"CR, LF and ^Z inside a value pass unchanged", u"parse",
     std::string("Database=a\r\nb\x1a"
                 "c;Port=1\r\n"),
     0,
     Lines("", "", "", "",
           std::string("a\r\nb\x1a"
                       "c"),
           "1", "True", "", "0", "", "")},
    {"ill-formed UTF-8 becomes U+FFFD", u"parse", "User ID=\xff", 0,
     Lines("", "\xef\xbf\xbd", "", "", "", "0", "True", "", "0", "", "")},
    {"a megabyte of input", u"parse", "Database=" + std::string(1 << 20, 'x'), 0,
     Lines("", "", "", "", std::string(1 << 20, 'x'), "0", "True", "", "0", "", "")},
    {"connect: rejected text", u"connect", "Port=x", 2,
     "error: Invalid connection parameter value:\r\nPort=x\r\n'x' is not a valid integer value\n"},
    {"connect: a provider that cannot connect", u"connect", "Provider Name=Access", 1,
     "failed: The Access provider cannot open connections in this program\n"},
    {"connect: an unregistered provider", u"connect", "Provider Name=Oracle", 1,
     "failed: No provider is registered under the name \"Oracle\"\n"},
};

TEST(DbclientProbe, BytesInBytesOut) {
  const auto probe = test::SiblingExecutable("dbclient-probe");
  for (const ProbeCase& tc : kCases) {
    SCOPED_TRACE(tc.name);
    test::ProcessOptions options;
    options.stdinBytes = tc.input;
    // Each row starts a fresh process and feeds its input as raw bytes.
    const test::ProcessResult r = test::RunProcess(probe, {tc.command}, options);
    // A hung probe would leave nothing meaningful to compare, so the test stops here.
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, tc.exitCode) << r.stderrBytes;
    // For the megabyte row, EXPECT_EQ would print both strings on failure; comparing with ==
    // reports only the size.
    if (tc.output.size() > 1000) {
      EXPECT_TRUE(r.stdoutBytes == tc.output) << "output of " << r.stdoutBytes.size() << " bytes differs";
    } else {
      EXPECT_EQ(r.stdoutBytes, tc.output);
    }
  }
}

TEST(DbclientProbe, UnknownCommand) {
  const test::ProcessResult r = test::RunProcess(test::SiblingExecutable("dbclient-probe"), {u"print"});
  // 64 is the probe's usage exit code, and its usage text goes to stderr, so stdout stays empty.
  EXPECT_EQ(r.exitCode, 64);
  EXPECT_TRUE(r.stdoutBytes.empty());
}

}  // namespace
}  // namespace velmor
