/*
 * Checks how ConnectRequest::Build turns a proxy target and credentials into the bytes of an HTTP
 * CONNECT request. Build returns an optional request, and when it refuses it fills the problem
 * string instead. Without a user the request is HTTP/1.0 with no header. With a user it is
 * HTTP/1.1 with one Proxy-Authorization Basic line, whose value is the Base64 of user, colon and
 * password in UTF-8. A refused host must leave the credentials out of the problem text, and a
 * moved-from request must hold no bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "dbclient/proxy/ConnectRequest.h"

namespace velmor::db::proxy {
namespace {

// Views the request bytes as text, so a mismatch prints readably beside the expected string.
std::string AsString(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Proxy exchanges as data: the settings, and the exact bytes the client must
// send (curl's tests/data/test1021 style).
struct RequestCase {
  const char* name;
  std::u16string host;
  std::uint16_t port;
  std::u16string user;
  std::u16string password;
  // The whole request, ending empty line included, exactly as it must go on the wire.
  std::string bytes;
};

// Only the user decides whether credentials go out: a password alone is dropped, and an empty
// password still yields "user:". UTF-16 input is sent as its UTF-8 bytes, so the pound sign
// becomes C2 A3 before the Base64 step.
const RequestCase kRequests[] = {
    {"no user: HTTP/1.0 and no header", u"licenc.ravedevura.hu", 3306, u"", u"",
     "CONNECT licenc.ravedevura.hu:3306 HTTP/1.0\r\n\r\n"},
    {"a password without a user sends no credentials", u"db.example", 3306, u"", u"Px-secret-1",
     "CONNECT db.example:3306 HTTP/1.0\r\n\r\n"},
    {"user and password: HTTP/1.1 and one Basic line", u"db.example", 3306, u"user", u"pass",
     "CONNECT db.example:3306 HTTP/1.1\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n"},
    {"empty password still gets its colon", u"db.example", 3306, u"user", u"",
     "CONNECT db.example:3306 HTTP/1.1\r\nProxy-Authorization: Basic dXNlcjo=\r\n\r\n"},
    {"credentials are UTF-8 (RFC 7617 section 2.1)", u"db.example", 3306, u"test", u"123\u00A3",
     "CONNECT db.example:3306 HTTP/1.1\r\nProxy-Authorization: Basic dGVzdDoxMjPCow==\r\n\r\n"},
    {"Hungarian credentials", u"db.example", 3306, u"\u00E1rv\u00EDzt\u0171r\u0151", u"t\u00FCk\u00F6rf\u00FAr\u00F3g\u00E9p",
     "CONNECT db.example:3306 HTTP/1.1\r\nProxy-Authorization: Basic "
     "w6FydsOtenTFsXLFkTp0w7xrw7ZyZsO6csOzZ8OpcA==\r\n\r\n"},
    {"colon in the password is sent as is", u"db.example", 3306, u"u", u"a:b",
     "CONNECT db.example:3306 HTTP/1.1\r\nProxy-Authorization: Basic dTphOmI=\r\n\r\n"},
    {"host as written, letter case kept", u"DB.Example.HU", 3306, u"", u"",
     "CONNECT DB.Example.HU:3306 HTTP/1.0\r\n\r\n"},
    {"IPv4 literal target", u"192.0.2.44", 3306, u"", u"", "CONNECT 192.0.2.44:3306 HTTP/1.0\r\n\r\n"},
    {"port 0 in decimal", u"db.example", 0, u"", u"", "CONNECT db.example:0 HTTP/1.0\r\n\r\n"},
    {"port 65535 in decimal", u"db.example", 65535, u"", u"", "CONNECT db.example:65535 HTTP/1.0\r\n\r\n"},
};

TEST(ConnectRequest, ExactBytes) {
  for (const auto& tc : kRequests) {
    SCOPED_TRACE(tc.name);
    std::string problem;
    // The problem text is only looked at when Build refuses; the assertion prints it then.
    const auto request = ConnectRequest::Build(tc.host, tc.port, tc.user, tc.password, problem);
    ASSERT_TRUE(request.has_value()) << problem;
    EXPECT_EQ(AsString(request->Bytes()), tc.bytes);
  }
}

TEST(ConnectRequest, LongCredentialsMakeOneUnbrokenHeader) {
  // 400 + ":" + 600 bytes: Base64 of "uuu" is dXV1, of "u:p" dTpw, of "ppp"
  // cHBw, and the last two p's cHA=.
  std::string expected = "CONNECT db.example:3306 HTTP/1.1\r\nProxy-Authorization: Basic ";
  // The 1001 bytes make 333 full quanta and 2 left over. 133 quanta of "uuu" use 399 u's, "u:p"
  // takes the last u, the colon and one p, 199 quanta of "ppp" take 597 more, and the last two p's
  // need one pad.
  for (int i = 0; i < 133; ++i) expected += "dXV1";
  expected += "dTpw";
  for (int i = 0; i < 199; ++i) expected += "cHBw";
  expected += "cHA=\r\n\r\n";
  std::string problem;
  const auto request =
      ConnectRequest::Build(u"db.example", 3306, std::u16string(400, u'u'), std::u16string(600, u'p'), problem);
  ASSERT_TRUE(request.has_value()) << problem;
  // The header is a single line of 1336 Base64 characters, with no wrapping anywhere.
  EXPECT_EQ(AsString(request->Bytes()), expected);
}

struct RefusedCase {
  const char* name;
  std::u16string host;
};

// Each host is either empty or holds a byte that would break or extend the request line.
const RefusedCase kRefused[] = {
    {"empty host", u""},
    {"blank inside the host would end the request line", u"db example"},
    {"CR LF would forge a header line", u"db.example\r\nX-Forged: 1"},
    {"NUL", std::u16string(u"db\0x", 4)},
    {"DEL", u"db\x7F"},
    {"tab", u"db\tx"},
};

TEST(ConnectRequest, HostsARequestLineCannotCarryAreRefusedWithoutTheCredentials) {
  for (const auto& tc : kRefused) {
    SCOPED_TRACE(tc.name);
    std::string problem;
    // Credentials that are easy to spot are passed, so the checks below can look for them in the
    // problem text.
    const auto request = ConnectRequest::Build(tc.host, 3306, u"proxyuser", u"Zq8-proxy-secret", problem);
    EXPECT_FALSE(request.has_value());
    EXPECT_FALSE(problem.empty());
    EXPECT_EQ(problem.find("Zq8-proxy-secret"), std::string::npos);
    // Neither the password nor the encoded credentials may appear in the message.
    EXPECT_EQ(problem.find("cHJveHl1c2VyOlpxOC1wcm94eS1zZWNyZXQ"), std::string::npos);  // its Base64
  }
}

TEST(ConnectRequest, MovedFromRequestHoldsNoCredentials) {
  std::string problem;
  auto request = ConnectRequest::Build(u"db.example", 3306, u"u", u"secret", problem);
  ASSERT_TRUE(request.has_value());
  // Moving out of the optional leaves the object inside it engaged, but emptied.
  ConnectRequest moved = std::move(*request);
  // The source's bytes must be empty, so the credentials live only in the moved-to request.
  EXPECT_TRUE(request->Bytes().empty());
  EXPECT_NE(AsString(moved.Bytes()).find("Basic dTpzZWNyZXQ="), std::string::npos);
}

}  // namespace
}  // namespace velmor::db::proxy
