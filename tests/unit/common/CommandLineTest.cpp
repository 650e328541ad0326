/*
 * Checks SplitCommandLine against a table of command lines and the parameter lists each must give.
 * Each row runs under its own SCOPED_TRACE, so a failure names its row. The rows fix the rules:
 * blanks and control characters separate parameters, and a run of them counts once. Quoted
 * stretches join into one parameter and backslashes are literal. A pair of quotes at a parameter
 * start is skipped, and a NUL ends the line.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/CommandLine.h"

namespace velmor {
namespace {

struct SplitCase {
  const char* name;
  std::u16string line;
  std::vector<std::u16string> items;  // the program as invoked first
};

// The NUL row builds its string with an explicit length of 5, because a plain literal would stop
// at the NUL and the test would never reach it. Empty and all-blank lines give no items at all,
// not an empty program name.
const SplitCase kSplitCases[] = {
    {"empty line", u"", {}},
    {"only blanks", u" \t\r\n ", {}},
    {"program alone", u"prog.exe", {u"prog.exe"}},
    {"quoted program path with spaces", u"\"C:\\Program Files\\V\\prog.exe\" /proxy",
     {u"C:\\Program Files\\V\\prog.exe", u"/proxy"}},
    {"blanks and control characters separate", u"p a\tb\x01" u"c\r\nd", {u"p", u"a", u"b", u"c", u"d"}},
    {"runs of blanks count once", u"p    a  \t  b", {u"p", u"a", u"b"}},
    {"quoted stretch inside a parameter", u"p a\"b c\"d", {u"p", u"ab cd"}},
    {"quoted stretch keeps tabs", u"p \"a\tb\"", {u"p", u"a\tb"}},
    {"unterminated quote runs to the end", u"p \"a b c", {u"p", u"a b c"}},
    {"backslash escapes nothing", u"p a\\\"b c\" d", {u"p", u"a\\b c", u"d"}},
    {"trailing backslash kept", u"p C:\\dir\\", {u"p", u"C:\\dir\\"}},
    {"pair of quotes at a parameter start is skipped", u"p \"\" a", {u"p", u"a"}},
    {"several pairs are skipped", u"p \"\"\"\" \"\" a", {u"p", u"a"}},
    {"pair directly before text is skipped", u"p \"\"a", {u"p", u"a"}},
    {"pair inside a parameter is an empty stretch", u"p a\"\"b", {u"p", u"ab"}},
    {"quoted /proxy", u"p \"/proxy\"", {u"p", u"/proxy"}},
    {"lone quote at the end ends the list", u"p a \"", {u"p", u"a"}},
    {"odd quote after a pair opens a stretch", u"p \"\"\" b", {u"p", u" b"}},
    {"quoted blank is a parameter", u"p \" \" a", {u"p", u" ", u"a"}},
    {"non-ASCII text", u"p árvíztűrő \"tükör fúrógép\"", {u"p", u"árvíztűrő", u"tükör fúrógép"}},
    {"astral characters survive", u"p \U0001F600x", {u"p", u"\U0001F600x"}},
    {"NUL ends the line", std::u16string(u"p a\0b", 5), {u"p", u"a"}},
    {"no-break space is not a separator", u"p a\u00A0b", {u"p", u"a\u00A0b"}},
};

TEST(SplitCommandLine, Table) {
  for (const auto& tc : kSplitCases) {
    SCOPED_TRACE(tc.name);
    // EXPECT_EQ rather than ASSERT lets the loop go on, so one run reports every failing row.
    EXPECT_EQ(SplitCommandLine(tc.line), tc.items);
  }
}

}  // namespace
}  // namespace velmor
