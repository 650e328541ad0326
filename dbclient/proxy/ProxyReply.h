#pragma once
// The proxy's answer to CONNECT, judged from the bytes received so far.
//
// The header is read up to the empty line that ends it (RFC 9112 section 2.1)
// and not one byte further: the server's greeting often arrives in the same
// segment as the proxy's 200 and belongs to the database protocol. Lines end
// in CR LF; a lone LF is accepted too (RFC 9112 section 2.2 allows it).
//
// Only the first twelve characters decide: "HTTP/1.1 200" or "HTTP/1.0 200".
// The reason phrase and the header fields are not judged; the status line
// and the Proxy-Authenticate schemes are kept for diagnostics only.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dbclient/ConnectFailure.h"

namespace velmor::db::proxy {

// A header that has not ended within this many bytes fails.
inline constexpr std::size_t kMaxReplyHeader = 1020;

enum class ReplyVerdict {
  incomplete,  // read more, then parse everything received again
  accepted,    // the tunnel is open; `consumed` bytes were the proxy's
  refused,     // cause and message say why
};

struct ProxyReply {
  ReplyVerdict verdict = ReplyVerdict::incomplete;
  // accepted: the header's length, its empty line included; every byte
  // after it is the tunnel's.
  std::size_t consumed = 0;
  // refused: proxy_status or proxy_bad_reply, and an English sentence such
  // as "proxy answered: HTTP/1.1 407 Proxy Authentication Required".
  // incomplete: what to report when the reply ends here (the connection
  // closes or the read limit runs out); empty while nothing can be said.
  Cause cause = Cause::proxy_bad_reply;
  std::string message;
  // The first line once complete, as UTF-8 from the ANSI code page, with
  // control characters (NUL included) shown as blanks.
  std::string statusLine;
  // The scheme of every challenge in Proxy-Authenticate fields (RFC 9110
  // section 11.7.1), in order, e.g. "Basic", "NTLM", "Negotiate".
  std::vector<std::string> authSchemes;
};

// Judges everything received so far; never reads past the span, never
// keeps state: call it again with the grown buffer.
ProxyReply ParseProxyReply(std::span<const std::uint8_t> received);

}  // namespace velmor::db::proxy
