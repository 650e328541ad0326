/*
 * Checks the text helpers row by row. UTF-8 decoding puts U+FFFD in place of bytes that do not
 * decode, and encoding back turns a lone surrogate into U+FFFD. Case folding is ASCII only. Blanks
 * are trimmed only at the ends. SecondsText renders millisecond durations as seconds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <utility>

#include "common/Seconds.h"
#include "common/Text.h"

namespace velmor {
namespace {

struct Utf8Case {
  const char* name;
  std::string utf8;
  std::u16string text;
};

// Each byte of an invalid sequence becomes its own U+FFFD: the two-byte overlong form gives two
// and the three-byte encoded surrogate gives three. A sequence cut short at the end gives one.
const Utf8Case kDecode[] = {
    {"ascii", "abc", u"abc"},
    {"hungarian", "\xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91", u"árvíztűrő"},
    {"astral", "\xF0\x9F\x98\x80", u"\U0001F600"},
    {"lone continuation byte", "a\x80z", u"a\uFFFDz"},
    {"truncated sequence at the end", "a\xC3", u"a\uFFFD"},
    {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
    {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
};

TEST(Text, FromUtf8Table) {
  for (const auto& tc : kDecode) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(FromUtf8(tc.utf8), tc.text);
  }
}

TEST(Text, RoundTripAndLoneSurrogate) {
  EXPECT_EQ(ToUtf8(u"árvíztűrő \U0001F600"), "\xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91 \xF0\x9F\x98\x80");
  // An unpaired high surrogate encodes as the three bytes of U+FFFD, never as its own code point.
  EXPECT_EQ(ToUtf8(std::u16string(1, char16_t{0xD800})), "\xEF\xBF\xBD");
}

TEST(Text, AsciiCaseFoldingLeavesOtherLettersAlone) {
  EXPECT_TRUE(EqualsIgnoreAsciiCase(u"Proxy Port", u"pROXY pORT"));
  // Only A to Z and a to z fold. Accented capitals must match exactly, and a blank counts like any
  // other character.
  EXPECT_FALSE(EqualsIgnoreAsciiCase(u"Á", u"á"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase(u"ProxyPort", u"Proxy Port"));
}

// Blanks are every code unit up to U+0020: a tab or a stray control
// character typed around a host is cut off, one inside it is not.
TEST(Text, BlanksTable) {
  struct Case {
    const char* name;
    std::u16string text;
    std::u16string trimmed;
  };
  const Case cases[] = {
      {"empty", u"", u""},
      {"only blanks", u" \t\r\n\x01", u""},
      {"around", u"\t proxy.local \x1F", u"proxy.local"},
      {"inside stays", u" a b ", u"a b"},
      {"no-break space is no blank", u"\u00A0x\u00A0", u"\u00A0x\u00A0"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(TrimBlanks(tc.text), tc.trimmed);
    // AllBlank must agree with trimming to nothing, so each row checks both helpers.
    EXPECT_EQ(AllBlank(tc.text), tc.trimmed.empty());
  }
}

TEST(Text, SecondsTable) {
  using std::chrono::milliseconds;
  // Whole seconds print without a fraction, and fractions print without trailing zeros: 2500 ms
  // gives 2.5 and 250 ms gives 0.25. A negative time prints as 0.
  const std::pair<milliseconds, const char*> cases[] = {
      {milliseconds(15000), "15"}, {milliseconds(250), "0.25"}, {milliseconds(2500), "2.5"},
      {milliseconds(1), "0.001"},  {milliseconds(0), "0"},      {milliseconds(-5), "0"},
  };
  // The streamed millisecond count names the failing row, since this loop sets no SCOPED_TRACE.
  for (const auto& [time, text] : cases) EXPECT_EQ(SecondsText(time), text) << time.count() << " ms";
}

}  // namespace
}  // namespace velmor
