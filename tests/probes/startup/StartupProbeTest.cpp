// Runs startup-probe as a real process, the way the program itself starts:
// under Wine with raw command lines and shortcut titles, natively with argv.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/Process.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;

using Context = std::map<std::string, std::string>;

// The order in which the probe prints its lines; ParseProbe requires exactly this order.
const char* const kNames[] = {"AppDir",        "AppName",      "AppNameLower", "TestMode",
                              "FullParamLine", "TailParamLine", "ShortcutName", "BaseMode",
                              "BaseName",      "ServerName",   "DatabaseName", "ProductPath"};

// Parses the probe's output, insisting on every name once, in order.
Context ParseProbe(const std::string& out) {
  Context ctx;
  std::size_t pos = 0;
  for (const char* name : kNames) {
    // Each name takes one LF-terminated line starting at pos. A missing LF returns what was
    // collected so far, and the later got.at() then throws for the names that are absent.
    const std::size_t end = out.find('\n', pos);
    EXPECT_NE(end, std::string::npos) << "missing line for " << name;
    if (end == std::string::npos) return ctx;
    const std::string line = out.substr(pos, end - pos);
    const std::string prefix = std::string(name) + "=";
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << "expected " << name << ", got: " << line;
    // min keeps substr in range when the prefix check failed on a shorter line; the EXPECT above
    // has already reported that line.
    ctx[name] = line.substr(std::min(prefix.size(), line.size()));
    pos = end + 1;
  }
  // Once every name is read, pos must be at the end, so any extra output fails the test.
  EXPECT_EQ(pos, out.size()) << "unexpected trailing output";
  return ctx;
}

// Copies the path's UTF-8 bytes into a std::string, the type the probe output is compared as.
std::string Utf8(const fs::path& p) {
  const auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

struct ProbeCase {
  const char* name;
  const char16_t* exeName;  // the copy's file name
  // Windows: what follows the program on the raw command line.
  // POSIX: the parameters, separated by '|' (argv is already split there).
  const char16_t* args;
  const char16_t* linkTitle;  // Windows only: started from this shortcut
  Context want;               // only the names given are compared
};

// The suffix seen in both parameter lines whenever no shortcut title is given.
const std::string kNoLink = " /link=\"NO_SHORTCUT\"";

Context RunProbe(const ProbeCase& tc, fs::path& copy) {
  // Each row runs a copy named exeName, because AppName and the product settings follow the
  // executable's file name.
  copy = test::CopyExecutableAs(test::SiblingExecutable("startup-probe"), tc.exeName);
  test::ProcessOptions options;
  std::vector<Text> args;
#if defined(_WIN32)
  // The first item is skipped whatever it says; a quoted path with blanks
  // must not leak into the parameters.
  options.rawCommandLine = Text(u"\"C:\\Some Dir\\launcher.exe\" ") + tc.args;
  // An empty title means no shortcut, and that row then expects kNoLink.
  if (*tc.linkTitle) {
    options.startupTitle = Text(tc.linkTitle);
    options.titleIsLinkName = true;
  }
#else
  // POSIX has no raw command line, so the text is split at each '|' into argv items. For example,
  // "a b|c\"d|/TEST" gives three items, and an empty string gives none.
  const Text all = tc.args;
  if (!all.empty()) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t bar = all.find(u'|', start);
      // On the last piece bar is npos, and substr clamps the oversized count to the rest of the
      // string.
      args.push_back(all.substr(start, bar - start));
      if (bar == Text::npos) break;
      start = bar + 1;
    }
  }
#endif
  const auto result = test::RunProcess(copy, args, options);
  // The output is parsed even after a wrong exit code, so field mismatches are reported too.
  EXPECT_EQ(result.exitCode, 0) << result.stderrBytes;
  return ParseProbe(result.stdoutBytes);
}

void Check(const ProbeCase& tc) {
  SCOPED_TRACE(tc.name);
  fs::path copy;
  const Context got = RunProbe(tc, copy);
  // AppDir is the copy's folder with a trailing separator. It is checked for every row without
  // being listed in want.
  std::string dir = Utf8(copy.parent_path());
#if defined(_WIN32)
  dir += '\\';
#else
  dir += '/';
#endif
  EXPECT_EQ(got.at("AppDir"), dir);
  // Only the names listed in want are compared; at() throws if the probe's output lacked a name.
  for (const auto& [name, value] : tc.want) {
    EXPECT_EQ(got.at(name), value) << name;
  }
  test::RemoveCopy(copy);
}

#if defined(_WIN32)
// FullParamLine re-quotes arguments that contain blanks, and TailParamLine drops the first
// parameter. The quote rows show that quoted stretches join into one argument and that an empty
// pair "" yields no argument. The name-based rows show that product settings apply only to the
// exact case of the file name.
const ProbeCase kCases[] = {
    {"empty command line tail", u"VelmorCheck.exe", u"", u"",
     {{"AppName", "VelmorCheck"}, {"AppNameLower", "velmorcheck"}, {"TestMode", "false"},
      {"FullParamLine", kNoLink}, {"TailParamLine", kNoLink}, {"ShortcutName", "NO_SHORTCUT"},
      {"BaseMode", "false"}, {"ServerName", ""}, {"DatabaseName", ""}, {"ProductPath", ""}}},
    {"quoted stretches inside parameters", u"VelmorCheck.exe", u"a\"b c\"d /TEST \"x y\"", u"",
     {{"TestMode", "true"},
      {"FullParamLine", "\"ab cd\" /TEST \"x y\"" + kNoLink},
      {"TailParamLine", "/TEST \"x y\"" + kNoLink}}},
    {"pairs of quotes, tabs and backslashes", u"VelmorCheck.exe", u"\"\" a\t\"\"\tb\\\"c d\" e\\", u"",
     {{"FullParamLine", "a \"b\\c d\" e\\" + kNoLink},
      {"TailParamLine", "\"b\\c d\" e\\" + kNoLink}}},
    {"non-ASCII parameters", u"VelmorCheck.exe", u"árvíztűrő \"tükör fúrógép\"", u"",
     {{"FullParamLine", "árvíztűrő \"tükör fúrógép\"" + kNoLink},
      {"TailParamLine", "\"tükör fúrógép\"" + kNoLink}}},
    {"started from a shortcut", u"VelmorCheck.exe", u"/proxy",
     u"C:\\Users\\Public\\Desktop\\Licenc Check.lnk",
     {{"ShortcutName", "Licenc Check"},
      {"FullParamLine", "/proxy /link=\"Licenc Check\""},
      {"TailParamLine", " /link=\"Licenc Check\""}}},
    {"QUVA copy with /server", u"QUVA.exe", u"/server=db1 quvadb", u"",
     {{"AppName", "QUVA"}, {"AppNameLower", "quva"}, {"ServerName", "db1"},
      {"DatabaseName", "quvadb"}, {"ProductPath", "RAVEDEVURA\\Parvani"}}},
    {"HOLK copy with /db", u"HOLK.exe", u"/db:main", u"",
     {{"AppName", "HOLK"}, {"ServerName", "localhost"}, {"DatabaseName", "main"},
      {"ProductPath", "RAVEDEVURA\\HOLK"}}},
    {"lower-case quva is another product", u"quva.exe", u"/server=db1", u"",
     {{"AppName", "quva"}, {"ServerName", ""}, {"ProductPath", ""}}},
    {"base mode as QUVA", u"VelmorCheck.exe", u"/BASE=QUVA x y", u"",
     {{"BaseMode", "true"}, {"BaseName", "QUVA"}, {"AppName", "QUVA"}, {"AppNameLower", "quva"},
      {"ServerName", "localhost"}, {"DatabaseName", "y"}, {"ProductPath", "RAVEDEVURA\\Parvani"}}},
};
#else
// argv items are taken as given: an item with a blank is re-quoted, while a lone quote inside an
// item stays as it is.
const ProbeCase kCases[] = {
    {"no parameters", u"VelmorCheck", u"", u"",
     {{"AppName", "VelmorCheck"}, {"AppNameLower", "velmorcheck"}, {"TestMode", "false"},
      {"FullParamLine", kNoLink}, {"TailParamLine", kNoLink}, {"ShortcutName", "NO_SHORTCUT"},
      {"BaseMode", "false"}, {"ProductPath", ""}}},
    {"argv is taken as split", u"VelmorCheck", u"a b|c\"d|/TEST", u"",
     {{"TestMode", "true"},
      {"FullParamLine", "\"a b\" c\"d /TEST" + kNoLink},
      {"TailParamLine", "c\"d /TEST" + kNoLink}}},
    {"QUVA copy with /server", u"QUVA", u"/server=db1|quvadb", u"",
     {{"AppName", "QUVA"}, {"ServerName", "db1"}, {"DatabaseName", "quvadb"},
      {"ProductPath", "RAVEDEVURA\\Parvani"}}},
    {"HOLK copy", u"HOLK", u"", u"",
     {{"AppName", "HOLK"}, {"ServerName", "localhost"}, {"DatabaseName", "brenta"}}},
    {"lower-case quva is another product", u"quva", u"", u"",
     {{"AppName", "quva"}, {"ServerName", ""}}},
    {"non-ASCII executable name", u"ÁRVÍZ.bin", u"", u"",
     {{"AppName", "ÁRVÍZ"}, {"AppNameLower", "árvíz"}}},
};
#endif

// Each row copies, runs and removes its own probe copy.
TEST(StartupProbe, ContextTable) {
  for (const auto& tc : kCases) Check(tc);
}

}  // namespace
}  // namespace velmor
