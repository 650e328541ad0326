#include <gtest/gtest.h>

#include "common/Text.h"

namespace velmor {
namespace {

struct Utf8Case {
  const char* name;
  std::string utf8;
  std::u16string text;
};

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
  EXPECT_EQ(ToUtf8(std::u16string(1, char16_t{0xD800})), "\xEF\xBF\xBD");
}

TEST(Text, AsciiCaseFoldingLeavesOtherLettersAlone) {
  EXPECT_TRUE(EqualsIgnoreAsciiCase(u"Proxy Port", u"pROXY pORT"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase(u"Á", u"á"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase(u"ProxyPort", u"Proxy Port"));
}

}  // namespace
}  // namespace velmor
