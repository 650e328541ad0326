#include <gtest/gtest.h>

#include <string>

#include "dbclient/proxy/Base64.h"

namespace velmor::db::proxy {
namespace {

std::string Encode(const std::string& text) {
  return std::string(EncodeBase64({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}).Reveal());
}

struct Base64Case {
  const char* name;
  std::string input;
  std::string encoded;
};

const Base64Case kCases[] = {
    // RFC 4648 section 10 test vectors: every length of the final quantum.
    {"empty", "", ""},
    {"one byte, two pads", "f", "Zg=="},
    {"two bytes, one pad", "fo", "Zm8="},
    {"three bytes, no pad", "foo", "Zm9v"},
    {"four bytes", "foob", "Zm9vYg=="},
    {"five bytes", "fooba", "Zm9vYmE="},
    {"six bytes", "foobar", "Zm9vYmFy"},
    // RFC 7617 section 2 and 2.1 examples.
    {"RFC 7617 Aladdin", "Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
    {"RFC 7617 UTF-8 pound sign", "test:123\xC2\xA3", "dGVzdDoxMjPCow=="},
    // The two characters that differ between the base64 and base64url alphabets.
    {"plus and slash alphabet", std::string("\xFB\xEF\xFF", 3), "++//"},
    {"NUL bytes", std::string("\0\0\0\0", 4), "AAAAAA=="},
};

TEST(EncodeBase64, Rfc4648Table) {
  for (const auto& tc : kCases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(Encode(tc.input), tc.encoded);
  }
}

TEST(EncodeBase64, LongInputHasNoLineBreaks) {
  // MIME (RFC 2045) would wrap at 76 characters; RFC 7617 credentials must not.
  const std::string encoded = Encode(std::string(300, 'x'));
  EXPECT_EQ(encoded.size(), 400u);
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
}

}  // namespace
}  // namespace velmor::db::proxy
