#include <windows.h>

#include <gtest/gtest.h>

#include "dbclient/proxy/AnsiCodePage.h"

namespace velmor::db::proxy {
namespace {

TEST(AnsiCodePage, AsciiPassesUnchanged) {
  EXPECT_EQ(ToAnsi(u"licenc.ravedevura.hu:3306"), std::optional<std::string>("licenc.ravedevura.hu:3306"));
}

// The expectations below hold for the Western code page that Wine and a
// Western Windows use; other systems skip them.
TEST(AnsiCodePage, Windows1252) {
  if (GetACP() != 1252) GTEST_SKIP() << "ANSI code page is " << GetACP() << ", not 1252";
  EXPECT_EQ(ToAnsi(u"sz\u00E9p"), std::optional<std::string>("sz\xE9p"));
  // U+0151 has a best-fit "o" in 1252: sending that would name another host.
  EXPECT_FALSE(ToAnsi(u"t\u0171r\u0151").has_value());
  EXPECT_FALSE(ToAnsi(u"\u4E2D").has_value());
  const std::uint8_t reason[] = {'R', 0xE9, 's'};
  EXPECT_EQ(AnsiToUtf8(reason), "R\xC3\xA9s");
}

}  // namespace
}  // namespace velmor::db::proxy
