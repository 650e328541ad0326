#include <gtest/gtest.h>

#include <string>

#include "common/Secret.h"

namespace velmor {
namespace {

// The wire form is the password's UTF-8, whatever the UTF-16 held: the same
// bytes ToUtf8 makes, unpaired surrogates as U+FFFD.
TEST(Secret, Utf8IsTheWireForm) {
  const struct {
    const char* name;
    std::u16string typed;
  } cases[] = {
      {"empty", u""},
      {"ASCII", u"Hv4nQe8kTy2Jb"},
      {"Hungarian", u"\u00e1rv\u00edzt\u0171r\u0151 t\u00fck\u00f6rf\u00far\u00f3g\u00e9p"},
      {"astral", u"pw\U0001F511"},
      {"lone surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(std::string(Secret(tc.typed).Utf8().Reveal()), ToUtf8(tc.typed));
  }
}

// Moving hands the one buffer on: the moved-from value is empty, so no
// second copy of the password outlives it.
TEST(Secret, MovedFromHoldsNothing) {
  Secret a(u"s3cret-pw");
  Secret b = std::move(a);
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): that is the point
  EXPECT_EQ(b.Reveal(), u"s3cret-pw");
  Secret c;
  c = std::move(b);
  EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(c.Reveal(), u"s3cret-pw");
}

TEST(Secret, GrowsByAppending) {
  SecretBytes s;
  std::string want;
  for (int i = 0; i < 100; ++i) {
    const std::string piece = "piece" + std::to_string(i) + ";";
    s.Append(piece);
    want += piece;
  }
  EXPECT_EQ(std::string(s.Reveal()), want);
}

// A peer's text that echoes the secret, once, twice, or as part of a word.
TEST(Secret, MaskedInWhatAPeerSays) {
  const SecretBytes pw("Echo-Me-1");
  const struct {
    std::string said;
    std::string shown;
  } cases[] = {
      {"bad password Echo-Me-1", "bad password ***"},
      {"Echo-Me-1Echo-Me-1", "******"},
      {"xEcho-Me-1y and Echo-Me-1", "x***y and ***"},
      {"Echo-Me-", "Echo-Me-"},
      {"", ""},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.said);
    std::string text = tc.said;
    pw.MaskIn(text);
    EXPECT_EQ(text, tc.shown);
  }
  std::string untouched = "nothing to hide";
  SecretBytes().MaskIn(untouched);
  EXPECT_EQ(untouched, "nothing to hide");
}

}  // namespace
}  // namespace velmor
