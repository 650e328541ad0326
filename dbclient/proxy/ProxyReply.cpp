#include "dbclient/proxy/ProxyReply.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "dbclient/proxy/AnsiCodePage.h"

namespace velmor::db::proxy {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::string_view kAccepted11 = "HTTP/1.1 200";
constexpr std::string_view kAccepted10 = "HTTP/1.0 200";
constexpr std::size_t kJudgedLength = 12;  // only these characters decide
constexpr std::size_t kMaxSchemes = 16;
constexpr std::size_t kShownJunk = 40;

bool StartsWith(Bytes bytes, std::string_view prefix) {
  if (bytes.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Could these bytes still grow into "HTTP/1.1 " or "HTTP/1.0 "? A reply that
// cannot (a MySQL greeting, an SSH banner, a SOCKS answer) fails at once
// rather than after the read limit.
bool CouldBeHttp(Bytes bytes) {
  const std::size_t n = std::min<std::size_t>(bytes.size(), 9);
  for (const std::string_view version : {std::string_view("HTTP/1.1 "), std::string_view("HTTP/1.0 ")}) {
    if (StartsWith(bytes.first(n), version.substr(0, n))) return true;
  }
  return false;
}

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// RFC 9110 section 5.6.2: tchar.
bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The line for a message: controls become blanks (RFC 9110 section 5.5
// allows replacing NUL, CR and LF with SP), then the code page is decoded.
std::string Displayable(Bytes line) {
  std::vector<std::uint8_t> clean(line.begin(), line.end());
  for (auto& c : clean) {
    if (c < 0x20 || c == 0x7F) c = ' ';
  }
  return AnsiToUtf8(clean);
}

// Junk that is not HTTP, shown escaped so that binary bytes stay readable.
std::string Escaped(Bytes bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size() && i < kShownJunk; ++i) {
    const std::uint8_t c = bytes[i];
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      out.append("\\x");
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  if (bytes.size() > kShownJunk) out.append("...");
  return out;
}

struct Line {
  Bytes content;        // without CR LF / LF
  std::size_t end = 0;  // index just past its LF
};

// The next line starting at `from`, looking no further than `limit`.
std::optional<Line> NextLine(Bytes bytes, std::size_t from, std::size_t limit) {
  for (std::size_t i = from; i < limit; ++i) {
    if (bytes[i] == '\n') {
      std::size_t stop = i;
      if (stop > from && bytes[stop - 1] == '\r') --stop;
      return Line{bytes.subspan(from, stop - from), i + 1};
    }
  }
  return std::nullopt;
}

std::string_view AsText(Bytes bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// RFC 9110 section 11.6.1: challenge = auth-scheme [ 1*SP ( token68 /
// #auth-param ) ], several per field separated by commas. An element that
// starts with a token not followed by "=" starts a new challenge.
void CollectSchemes(std::string_view value, std::vector<std::string>& schemes) {
  std::size_t i = 0;
  while (i < value.size() && schemes.size() < kMaxSchemes) {
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t' || value[i] == ',')) ++i;
    const std::size_t tokenStart = i;
    while (i < value.size() && IsTokenChar(value[i])) ++i;
    const std::string_view token = value.substr(tokenStart, i - tokenStart);
    std::size_t j = i;
    while (j < value.size() && (value[j] == ' ' || value[j] == '\t')) ++j;
    const bool isParam = j < value.size() && value[j] == '=';
    if (!token.empty() && !isParam) schemes.emplace_back(token);
    // Skip to the next comma outside a quoted-string (RFC 9110 section 5.6.4).
    bool quoted = false;
    while (i < value.size()) {
      const char c = value[i];
      if (quoted && c == '\\') {
        i += 2;
        continue;
      }
      if (c == '"') quoted = !quoted;
      if (!quoted && c == ',') break;
      ++i;
    }
    if (token.empty() && i == tokenStart) ++i;  // a stray character: step over it
  }
}

ProxyReply Refuse(ProxyReply reply, Cause cause, std::string message) {
  reply.verdict = ReplyVerdict::refused;
  reply.cause = cause;
  reply.message = std::move(message);
  reply.consumed = 0;
  return reply;
}

}  // namespace

ProxyReply ParseProxyReply(Bytes received) {
  ProxyReply reply;
  if (!CouldBeHttp(received)) {
    return Refuse(std::move(reply), Cause::proxy_bad_reply,
                  "proxy's reply is not HTTP: \"" + Escaped(received) + "\"");
  }

  const std::size_t limit = std::min(received.size(), kMaxReplyHeader);
  const std::optional<Line> first = NextLine(received, 0, limit);
  const bool statusDigits = received.size() >= kJudgedLength && IsDigit(received[9]) &&
                            IsDigit(received[10]) && IsDigit(received[11]);
  const bool accepted = StartsWith(received, kAccepted11) || StartsWith(received, kAccepted10);

  // What the reply says so far, should it end here.
  if (first) {
    reply.statusLine = Displayable(first->content);
    if (!accepted) {
      if (statusDigits && first->content.size() >= kJudgedLength) {
        reply.cause = Cause::proxy_status;
        reply.message = "proxy answered: " + reply.statusLine;
      } else {
        reply.cause = Cause::proxy_bad_reply;
        reply.message = "proxy's reply has no valid status line: \"" + reply.statusLine + "\"";
      }
    }
  }

  // Find the empty line that ends the header, collecting the challenges.
  std::optional<std::size_t> headerEnd;
  if (first) {
    std::size_t at = first->end;
    while (auto line = NextLine(received, at, limit)) {
      at = line->end;
      if (line->content.empty()) {
        headerEnd = at;
        break;
      }
      const std::string_view text = AsText(line->content);
      const std::size_t colon = text.find(':');
      if (colon != std::string_view::npos && EqualsIgnoreCase(text.substr(0, colon), "Proxy-Authenticate")) {
        CollectSchemes(text.substr(colon + 1), reply.authSchemes);
      }
    }
  }

  if (!headerEnd) {
    if (received.size() < kMaxReplyHeader) return reply;  // incomplete
    if (!first || accepted) {
      return Refuse(std::move(reply), Cause::proxy_bad_reply,
                    "proxy's reply header did not end within " + std::to_string(kMaxReplyHeader) + " bytes");
    }
    std::string message = reply.message + " (its header did not end within " +
                          std::to_string(kMaxReplyHeader) + " bytes)";
    const Cause cause = reply.cause;
    return Refuse(std::move(reply), cause, std::move(message));
  }

  if (!accepted) {
    std::string message = reply.message;
    const Cause cause = reply.cause;
    return Refuse(std::move(reply), cause, std::move(message));
  }
  reply.verdict = ReplyVerdict::accepted;
  reply.consumed = *headerEnd;
  reply.message.clear();
  return reply;
}

}  // namespace velmor::db::proxy
