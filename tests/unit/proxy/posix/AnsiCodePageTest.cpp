/*
 * Checks POSIX text conversion for proxy traffic: a non-ASCII host reaches the CONNECT line as
 * UTF-8, text with a lone surrogate has no encoded form, and broken reply bytes decode with U+FFFD
 * in their place.
 */
#include <gtest/gtest.h>

#include "dbclient/proxy/AnsiCodePage.h"
#include "dbclient/proxy/ConnectRequest.h"

namespace velmor::db::proxy {
namespace {

// On POSIX systems the request's code page is UTF-8.
TEST(AnsiCodePage, RequestLineCarriesTheHostInUtf8) {
  std::string problem;
  const auto request = ConnectRequest::Build(u"sz\u00E9p.example", 3306, u"", u"", problem);
  ASSERT_TRUE(request.has_value()) << problem;
  const auto bytes = request->Bytes();
  // U+00E9 becomes the two bytes C3 A9.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            "CONNECT sz\xC3\xA9p.example:3306 HTTP/1.0\r\n\r\n");
}

TEST(AnsiCodePage, UnpairedSurrogateHasNoForm) {
  EXPECT_FALSE(ToAnsi(std::u16string(1, char16_t{0xD800})).has_value());
  EXPECT_FALSE(ToAnsi(u"a" + std::u16string(1, char16_t{0xDC00})).has_value());
  EXPECT_EQ(ToAnsi(u"\U0001F600"), std::optional<std::string>("\xF0\x9F\x98\x80"));
}

TEST(AnsiCodePage, BrokenUtf8InAReplyBecomesReplacementCharacters) {
  // 0xC3 opens a two-byte sequence that the space does not continue, and 0xFF never occurs in
  // UTF-8, so each gives one EF BF BD.
  const std::uint8_t bytes[] = {'O', 'K', 0xC3, ' ', 0xFF};
  EXPECT_EQ(AnsiToUtf8(bytes), "OK\xEF\xBF\xBD \xEF\xBF\xBD");
}

}  // namespace
}  // namespace velmor::db::proxy
