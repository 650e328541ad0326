/*
 * Checks LayoutText, which splits a text into lines at CR LF, a lone LF or a lone CR. When given a
 * wrap width, it also breaks each paragraph between words, measuring with the supplied width
 * function; -1 marks the unwrapped rows.
 */
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/TextLayout.h"

namespace velmor::vcl {
namespace {

struct LayoutCase {
  const char* name;
  Text text;
  int wrapWidth;  // one character is one pixel here
  std::vector<Text> want;
};

// Wrapping drops the blanks at a break and lets an over-long word take a line by itself. A
// trailing line break yields a final empty line.
const LayoutCase kLayouts[] = {
    {"empty text is one empty line", u"", -1, {u""}},
    {"CR LF breaks without wrapping", u"ab\r\ncd", -1, {u"ab", u"cd"}},
    {"lone LF and lone CR break too", u"a\nb\rc", -1, {u"a", u"b", u"c"}},
    {"empty lines are kept", u"a\r\n\r\nb\r\n", -1, {u"a", u"", u"b", u""}},
    {"no wrap keeps long lines", u"one two three", -1, {u"one two three"}},
    {"words move to the next line", u"one two three", 7, {u"one two", u"three"}},
    {"exact fit stays on the line", u"one two", 7, {u"one two"}},
    {"the blank at a break is dropped", u"aaa   bbb", 4, {u"aaa", u"bbb"}},
    {"a word wider than the line stands alone", u"a verylongword b", 5, {u"a", u"verylongword", u"b"}},
    {"wrapping restarts after CR LF", u"aa bb\r\ncc dd", 5, {u"aa bb", u"cc dd"}},
    {"an empty paragraph wraps to an empty line", u"a\r\n\r\nb", 5, {u"a", u"", u"b"}},
};

TEST(LayoutText, Table) {
  // Width is the character count, so "one two" fits a wrap width of 7 exactly.
  const auto width = [](TextView s) { return static_cast<int>(s.size()); };
  for (const auto& tc : kLayouts) {
    SCOPED_TRACE(tc.name);
    const auto got = LayoutText(tc.text, tc.wrapWidth, width);
    // The size is asserted first so that the loop below never indexes past either vector.
    ASSERT_EQ(got.size(), tc.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(ToUtf8(got[i]), ToUtf8(tc.want[i])) << i;
  }
}

}  // namespace
}  // namespace velmor::vcl
