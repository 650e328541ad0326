/*
 * Drives ParseProxyReply over a proxy's answer to CONNECT and checks its verdict. An accepted
 * reply reports how many header bytes it consumed; a refused one reports a cause and an exact
 * message; an incomplete one means more must be read. Each input is copied into a heap buffer of
 * exactly its size, so a read past the end shows under AddressSanitizer. Whatever follows the
 * header, such as a database greeting in the same read, must be left unconsumed. The tests cover a
 * table of replies, replies cut short, every split of a 200 followed by a greeting, the 1020-byte
 * header limit, and how an overlong refusal is reported.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbclient/proxy/ProxyReply.h"

namespace velmor::db::proxy {
namespace {

// The input in a heap buffer of exactly its size, so that AddressSanitizer
// catches a read one byte past the end.
class ExactBuffer {
 public:
  // size_ is declared before data_, so it is also initialized first. An empty input allocates a
  // zero-length array, whose pointer is valid but must never be read.
  explicit ExactBuffer(const std::string& bytes) : size_(bytes.size()), data_(new std::uint8_t[bytes.size()]) {
    std::copy(bytes.begin(), bytes.end(), data_.get());
  }
  // The span covers exactly the copied bytes and nothing beyond them.
  std::span<const std::uint8_t> Span() const { return {data_.get(), size_}; }

 private:
  std::size_t size_;
  std::unique_ptr<std::uint8_t[]> data_;
};

// The buffer lives only for this call; the reply is returned by value.
ProxyReply Parse(const std::string& bytes) {
  ExactBuffer buffer(bytes);
  return ParseProxyReply(buffer.Span());
}

// A MySQL greeting as MariaDB 10.11.19 (Debian 12) sent it through
// tinyproxy 1.11.1 on loopback, in the same read as the proxy's 200.
const std::string kGreeting(
    "d\x00\x00\x00\x0a"
    "5.5.5-10.11.19-MariaDB-0+deb12u1\x00"
    "\x0b\x00\x00\x00R2@,Zb^/\x00\xfe\xf7\x08\x02\x00\xff\x81\x15\x00\x00\x00\x00\x00\x00\x1d\x00\x00\x00"
    "pf1^hpz6;deO\x00mysql_native_password\x00",
    104);
// The 200 tinyproxy sent ahead of the greeting. Its size is the consumed count expected whenever
// it leads the input.
const std::string kTinyproxy200 = "HTTP/1.0 200 Connection established\r\nProxy-agent: tinyproxy/1.11.1\r\n\r\n";

struct ReplyCase {
  const char* name;
  std::string bytes;
  ReplyVerdict verdict;
  std::size_t consumed;   // accepted only
  Cause cause;            // refused only
  std::string message;    // refused: the exact message
  // The scheme names found in Proxy-Authenticate fields, in the order they are met.
  std::vector<std::string> schemes;
};

// Builds the table on the first call and keeps it. Accepted cases stop consuming at the empty
// line: "HTTP/1.1 200\r\n\r\n" is 12 + 2 + 2 = 16 bytes, and "HTTP/1.1 200 OK\n\n" is 17, leaving
// "abc". Only the first twelve characters decide a 200, which is why "2000" passes. Content-Length
// and Transfer-Encoding never stretch what is consumed, so 39 and 47 both stop before the
// greeting.
const std::vector<ReplyCase>& Cases() {
  // Among refusals, header names match in any letter case, a comma inside a quoted realm does not
  // split schemes, auth parameters are skipped, and a 401's WWW-Authenticate yields no schemes. A
  // NUL in a status line prints as a blank. In text that is not HTTP, CR, LF and NUL print as \x
  // escapes, and the greeting is cut after its first 40 bytes and ends in "...".
  static const std::vector<ReplyCase> cases = {
      {"tinyproxy's 200", kTinyproxy200, ReplyVerdict::accepted, kTinyproxy200.size(), {}, "", {}},
      {"greeting in the same read belongs to the login", kTinyproxy200 + kGreeting, ReplyVerdict::accepted,
       kTinyproxy200.size(), {}, "", {}},
      {"HTTP/1.1 200 without a reason phrase", "HTTP/1.1 200\r\n\r\n", ReplyVerdict::accepted, 16, {}, "", {}},
      {"lone LF line ends (RFC 9112 section 2.2)", "HTTP/1.1 200 OK\n\nabc", ReplyVerdict::accepted, 17, {}, "",
       {}},
      {"mixed CR LF and LF", "HTTP/1.1 200 OK\r\nVia: x\n\r\nZ", ReplyVerdict::accepted, 26, {}, "", {}},
      {"reason phrase is not judged", "HTTP/1.0 200 Refused, really\r\n\r\n", ReplyVerdict::accepted, 32, {}, "",
       {}},
      {"only twelve characters are judged: 2000 passes", "HTTP/1.1 2000 Odd\r\n\r\n", ReplyVerdict::accepted,
       21, {}, "", {}},
      {"Content-Length on a 200 is ignored", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n" + kGreeting,
       ReplyVerdict::accepted, 39, {}, "", {}},
      {"Transfer-Encoding on a 200 is ignored", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + kGreeting,
       ReplyVerdict::accepted, 47, {}, "", {}},
      {"NUL in a header line of a 200 is not judged", std::string("HTTP/1.1 200 OK\r\nX: a\0b\r\n\r\n", 27),
       ReplyVerdict::accepted, 27, {}, "", {}},

      {"tinyproxy's 407",
       "HTTP/1.0 407 Proxy Authentication Required\r\nServer: tinyproxy/1.11.1\r\nContent-Type: text/html\r\n"
       "Proxy-Authenticate: Basic realm=\"Tinyproxy\"\r\nConnection: close\r\n\r\n<?xml",
       ReplyVerdict::refused, 0, Cause::proxy_status,
       "proxy answered: HTTP/1.0 407 Proxy Authentication Required", {"Basic"}},
      {"several challenges in several fields",
       "HTTP/1.1 407 Auth\r\nProxy-Authenticate: Negotiate\r\nproxy-authenticate: NTLM\r\n"
       "PROXY-AUTHENTICATE: Basic realm=\"a, b\", Digest realm=\"x\", nonce = \"y\", qop=\"auth\"\r\n\r\n",
       ReplyVerdict::refused, 0, Cause::proxy_status, "proxy answered: HTTP/1.1 407 Auth",
       {"Negotiate", "NTLM", "Basic", "Digest"}},
      {"token68 challenge", "HTTP/1.1 407 Auth\r\nProxy-Authenticate: Negotiate YIIB/w==, Basic\r\n\r\n",
       ReplyVerdict::refused, 0, Cause::proxy_status, "proxy answered: HTTP/1.1 407 Auth", {"Negotiate", "Basic"}},
      {"WWW-Authenticate is not the proxy's", "HTTP/1.1 401 No\r\nWWW-Authenticate: Basic\r\n\r\n",
       ReplyVerdict::refused, 0, Cause::proxy_status, "proxy answered: HTTP/1.1 401 No", {}},
      {"400", "HTTP/1.1 400 Bad Request\r\n\r\n", ReplyVerdict::refused, 0, Cause::proxy_status,
       "proxy answered: HTTP/1.1 400 Bad Request", {}},
      {"403 from a ConnectPort rule", "HTTP/1.0 403 Access violation\r\nServer: tinyproxy/1.11.1\r\n\r\n",
       ReplyVerdict::refused, 0, Cause::proxy_status, "proxy answered: HTTP/1.0 403 Access violation", {}},
      {"405", "HTTP/1.1 405 Method Not Allowed\r\n\r\n", ReplyVerdict::refused, 0, Cause::proxy_status,
       "proxy answered: HTTP/1.1 405 Method Not Allowed", {}},
      {"502", "HTTP/1.1 502 Bad Gateway\r\n\r\n", ReplyVerdict::refused, 0, Cause::proxy_status,
       "proxy answered: HTTP/1.1 502 Bad Gateway", {}},
      {"201 is not 200", "HTTP/1.1 201 Created\r\n\r\n", ReplyVerdict::refused, 0, Cause::proxy_status,
       "proxy answered: HTTP/1.1 201 Created", {}},
      {"204 is not 200", "HTTP/1.1 204 No Content\r\n\r\n", ReplyVerdict::refused, 0, Cause::proxy_status,
       "proxy answered: HTTP/1.1 204 No Content", {}},
      {"020 is not 200", "HTTP/1.1 020 Odd\r\n\r\n", ReplyVerdict::refused, 0, Cause::proxy_status,
       "proxy answered: HTTP/1.1 020 Odd", {}},
      {"a status with two digits", "HTTP/1.1 20\r\n\r\n", ReplyVerdict::refused, 0, Cause::proxy_bad_reply,
       "proxy's reply has no valid status line: \"HTTP/1.1 20\"", {}},
      {"letters for a status", "HTTP/1.1 abc\r\n\r\n", ReplyVerdict::refused, 0, Cause::proxy_bad_reply,
       "proxy's reply has no valid status line: \"HTTP/1.1 abc\"", {}},
      {"NUL inside the status code shows as a blank", std::string("HTTP/1.1 2\0" "0 OK\r\n\r\n", 19),
       ReplyVerdict::refused, 0, Cause::proxy_bad_reply,
       "proxy's reply has no valid status line: \"HTTP/1.1 2 0 OK\"", {}},
      {"NUL in the reason phrase of a 407 shows as a blank",
       std::string("HTTP/1.1 407 A\0B\r\n\r\n", 20), ReplyVerdict::refused, 0, Cause::proxy_status,
       "proxy answered: HTTP/1.1 407 A B", {}},

      // Not HTTP at all: refused as soon as the first bytes say so.
      {"lower-case version", "http/1.1 200 OK\r\n\r\n", ReplyVerdict::refused, 0, Cause::proxy_bad_reply,
       "proxy's reply is not HTTP: \"http/1.1 200 OK\\x0d\\x0a\\x0d\\x0a\"", {}},
      {"HTTP/1.2", "HTTP/1.2 200 OK\r\n\r\n", ReplyVerdict::refused, 0, Cause::proxy_bad_reply,
       "proxy's reply is not HTTP: \"HTTP/1.2 200 OK\\x0d\\x0a\\x0d\\x0a\"", {}},
      {"HTTP/2", "HTTP/2 200\r\n\r\n", ReplyVerdict::refused, 0, Cause::proxy_bad_reply,
       "proxy's reply is not HTTP: \"HTTP/2 200\\x0d\\x0a\\x0d\\x0a\"", {}},
      {"an SSH banner", "SSH-2.0-OpenSSH_9.2p1\r\n", ReplyVerdict::refused, 0, Cause::proxy_bad_reply,
       "proxy's reply is not HTTP: \"SSH-2.0-OpenSSH_9.2p1\\x0d\\x0a\"", {}},
      {"a leading empty line", "\r\nHTTP/1.1 200 OK\r\n\r\n", ReplyVerdict::refused, 0, Cause::proxy_bad_reply,
       "proxy's reply is not HTTP: \"\\x0d\\x0aHTTP/1.1 200 OK\\x0d\\x0a\\x0d\\x0a\"", {}},
      {"the database server itself answering", kGreeting, ReplyVerdict::refused, 0, Cause::proxy_bad_reply,
       "proxy's reply is not HTTP: \"d\\x00\\x00\\x00\\x0a5.5.5-10.11.19-MariaDB-0+deb12u1\\x00\\x0b\\x00...\"", {}},
      {"a single NUL", std::string(1, '\0'), ReplyVerdict::refused, 0, Cause::proxy_bad_reply,
       "proxy's reply is not HTTP: \"\\x00\"", {}},

      // Not yet ended: read more.
      {"nothing yet", "", ReplyVerdict::incomplete, 0, {}, "", {}},
      {"part of the version", "HTTP/1.", ReplyVerdict::incomplete, 0, {}, "", {}},
      {"status line without the empty line", "HTTP/1.1 200 OK\r\n", ReplyVerdict::incomplete, 0, {}, "", {}},
      {"CR LF CR without the last LF", "HTTP/1.1 200 OK\r\n\r", ReplyVerdict::incomplete, 0, {}, "", {}},
  };
  return cases;
}

TEST(ParseProxyReply, Table) {
  for (const auto& tc : Cases()) {
    SCOPED_TRACE(tc.name);
    const ProxyReply reply = Parse(tc.bytes);
    // The verdict is checked for every case. Consumed is checked only for accepted cases, and
    // cause and message only for refused ones. Schemes are checked for every case, so accepted and
    // incomplete rows must come with none.
    EXPECT_EQ(reply.verdict, tc.verdict);
    if (tc.verdict == ReplyVerdict::accepted) {
      EXPECT_EQ(reply.consumed, tc.consumed);
    }
    if (tc.verdict == ReplyVerdict::refused) {
      EXPECT_EQ(reply.cause, tc.cause);
      EXPECT_EQ(reply.message, tc.message);
    }
    EXPECT_EQ(reply.authSchemes, tc.schemes);
  }
}

TEST(ParseProxyReply, CutReplyTellsWhatItWouldReport) {
  // Closed or silent after a 407's first line: the status is still the best
  // diagnosis, so the incomplete verdict carries it.
  const ProxyReply cut = Parse("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic");
  EXPECT_EQ(cut.verdict, ReplyVerdict::incomplete);
  // The verdict stays incomplete, yet cause, message and status line already hold what a refusal
  // would report.
  EXPECT_EQ(cut.cause, Cause::proxy_status);
  EXPECT_EQ(cut.message, "proxy answered: HTTP/1.1 407 Proxy Authentication Required");
  EXPECT_EQ(cut.statusLine, "HTTP/1.1 407 Proxy Authentication Required");

  const ProxyReply cut200 = Parse("HTTP/1.1 200 OK\r\nVia: 1.1 p");
  EXPECT_EQ(cut200.verdict, ReplyVerdict::incomplete);
  // A 200 cut short has nothing to report yet, only its status line.
  EXPECT_TRUE(cut200.message.empty());
  EXPECT_EQ(cut200.statusLine, "HTTP/1.1 200 OK");
}

TEST(ParseProxyReply, EverySplitOfA200WithGreetingConsumesOnlyTheHeader) {
  const std::string all = kTinyproxy200 + kGreeting;
  // cut runs up to all.size() inclusive, so the whole input is tried too. Every prefix that ends
  // before the header's last LF must stay incomplete, and every longer one must consume exactly
  // the header.
  for (std::size_t cut = 0; cut <= all.size(); ++cut) {
    SCOPED_TRACE("first " + std::to_string(cut) + " bytes");
    const ProxyReply reply = Parse(all.substr(0, cut));
    if (cut < kTinyproxy200.size()) {
      EXPECT_EQ(reply.verdict, ReplyVerdict::incomplete);
    } else {
      ASSERT_EQ(reply.verdict, ReplyVerdict::accepted);
      EXPECT_EQ(reply.consumed, kTinyproxy200.size());
    }
  }
}

// A 200 whose header, empty line included, is exactly `length` bytes long.
std::string HeaderOfLength(std::size_t length, const std::string& status = "HTTP/1.1 200 OK") {
  std::string head = status + "\r\nX-Pad: ";
  // For "HTTP/1.1 200 OK", head is 15 + 9 = 24 bytes and fixed is 28, so a length of 1020 gets 992
  // p's: 24 + 992 + 4 = 1020.
  const std::size_t fixed = head.size() + 4;  // the pad line's CR LF and the empty line
  head.append(length - fixed, 'p');
  head.append("\r\n\r\n");
  return head;
}

TEST(ParseProxyReply, HeaderLimitIs1020Bytes) {
  struct Boundary {
    const char* name;
    std::string bytes;
    ReplyVerdict verdict;
  };
  const std::string greeting = kGreeting;
  // The limit counts the empty line. 1020 bytes are accepted with or without bytes after them,
  // while 1021 are refused even when the greeting follows. A header still unended at 1020 bytes is
  // refused, but at 1019 it is only incomplete. The last case is the 13-byte "HTTP/1.1 200 " plus
  // 1007 x's, one line of 1020 bytes.
  const Boundary cases[] = {
      {"1019 bytes", HeaderOfLength(1019) + greeting, ReplyVerdict::accepted},
      {"exactly 1020 bytes", HeaderOfLength(1020) + greeting, ReplyVerdict::accepted},
      {"exactly 1020 bytes, nothing after", HeaderOfLength(1020), ReplyVerdict::accepted},
      {"1021 bytes", HeaderOfLength(1021), ReplyVerdict::refused},
      {"1021 bytes with the greeting after", HeaderOfLength(1021) + greeting, ReplyVerdict::refused},
      {"1020 bytes, last LF missing", HeaderOfLength(1021).substr(0, 1020), ReplyVerdict::refused},
      {"1019 bytes, not ended yet", HeaderOfLength(1021).substr(0, 1019), ReplyVerdict::incomplete},
      {"one line of 1020 bytes without LF", "HTTP/1.1 200 " + std::string(1007, 'x'), ReplyVerdict::refused},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    const ProxyReply reply = Parse(tc.bytes);
    EXPECT_EQ(reply.verdict, tc.verdict);
    if (tc.verdict == ReplyVerdict::accepted) {
      // Every input here over 1020 bytes is a header plus the greeting, so the greeting's size is
      // taken off. The bare 1020-byte header counts whole.
      EXPECT_EQ(reply.consumed, tc.bytes.size() - (tc.bytes.size() > 1020 ? greeting.size() : 0));
    }
    if (tc.verdict == ReplyVerdict::refused) {
      // Every status here is 200, so running past the limit is the only fault, and it is reported
      // as a bad reply.
      EXPECT_EQ(reply.cause, Cause::proxy_bad_reply);
      EXPECT_EQ(reply.message, "proxy's reply header did not end within 1020 bytes");
    }
  }
}

TEST(ParseProxyReply, OverlongRefusalKeepsItsStatus) {
  // A 1500-byte header that starts with a 403.
  const ProxyReply reply = Parse(HeaderOfLength(1500, "HTTP/1.1 403 Forbidden"));
  EXPECT_EQ(reply.verdict, ReplyVerdict::refused);
  EXPECT_EQ(reply.cause, Cause::proxy_status);
  // The refusal's status still leads the message and the cause stays proxy_status; the limit is
  // only noted in parentheses.
  EXPECT_EQ(reply.message, "proxy answered: HTTP/1.1 403 Forbidden (its header did not end within 1020 bytes)");
}

}  // namespace
}  // namespace velmor::db::proxy
