/*
 * Builds the English message for a failed connection attempt from two inputs: the ConnectFailure
 * (stage, cause, peer, OS error, bytes received, idle time) and the FailureContext (route, time
 * limits, how the socket call ended, and whether it broke while writing). DescribeFailure sends
 * any deadline cause to DeadlineText first and every other failure to the helper for its stage.
 * The settings stage keeps the caller's own clientMessage. Limits are printed through SecondsText
 * and hosts through ToUtf8.
 */
#include "dbclient/net/FailureText.h"

#include "common/Seconds.h"

namespace velmor::db::net {

namespace {

// Puts the system's wording first and the raw number after it in parentheses, so both the text and
// the code reach the message.
std::string OsDetail(int osError) {
  return DescribeOsError(osError) + " (os error " + std::to_string(osError) + ")";
}

// The lookup and the TCP connection share the connect limit, so a lookup timeout quotes
// limits.connect. An empty resolver text is replaced only for name_not_found; any other cause
// appends osText as given.
std::string LookupText(const ConnectFailure& f, const FailureContext& c) {
  const std::string start = "name lookup failed for " + ToUtf8(c.route.firstHost) + ": ";
  switch (f.cause) {
    case Cause::name_not_found:
      return start + (c.osText.empty() ? "no such host" : c.osText);
    case Cause::timed_out:
      return start + "no answer within " + SecondsText(c.limits.connect) + " s";
    default:
      return start + c.osText;
  }
}

// A timeout quotes limits.connect, the same bound that covered the lookup.
std::string ConnectText(const ConnectFailure& f, const FailureContext& c) {
  switch (f.cause) {
    case Cause::refused:
      return "connection to " + f.peer + " refused";
    case Cause::timed_out:
      return "no answer from " + f.peer + " within " + SecondsText(c.limits.connect) + " s";
    default:
      // No TCP connection can be made to port 0 (RFC 9293 section 3.1 leaves
      // it unused); the systems differ in how they say so, we say it plainly.
      if (c.route.firstPort == 0) return "connection to " + f.peer + " failed: port 0 cannot be connected to";
      // The port-0 case is checked before the OS error because the connection is never tried on
      // port 0 and then carries no OS error to print.
      return "connection to " + f.peer + " failed: " + OsDetail(f.osError);
  }
}

// A non-empty clientMessage is what the proxy's partial reply already showed. It stays in front,
// and only the reason reading stopped is added. Otherwise the order is timeout, then close (with
// or without part of the header), then any other read error.
std::string ProxyReplyText(const ConnectFailure& f, const FailureContext& c) {
  const bool timedOut = c.io == IoStatus::timed_out;
  if (!f.clientMessage.empty()) {
    return f.clientMessage + (timedOut ? " (then nothing more within " + SecondsText(c.limits.read) + " s)"
                                       : " (then the connection closed before its header ended)");
  }
  if (timedOut) {
    return "no answer from " + f.peer + " within " + SecondsText(c.limits.read) + " s (waiting for the proxy's reply)";
  }
  if (c.io == IoStatus::closed) {
    return "connection to proxy " + f.peer +
           (c.partial ? " closed before the reply's header ended" : " closed without a reply");
  }
  return "reading the reply of proxy " + f.peer + " failed: " + OsDetail(f.osError);
}

std::string LoginText(const ConnectFailure& f, const FailureContext& c) {
  // Empty when the route is direct, so direct messages name only the server peer.
  const std::string through = c.route.viaProxy ? ", through proxy " + c.route.proxyPeer : std::string();
  // A write failure with osError 0 ends at "failed", with no detail after it.
  if (c.sending) {
    return "sending the login to " + f.peer + through + " failed" +
           (f.osError != 0 ? ": " + DescribeOsError(f.osError) : std::string());
  }
  // Only the greeting stage names the greeting; every other stage that reaches here is reported as
  // waiting for the login answer.
  const std::string waitingFor =
      f.stage == Stage::greeting ? "the server's greeting" : "the server's answer to the login";
  switch (c.io) {
    case IoStatus::timed_out:
      return "no answer from " + f.peer + " within " + SecondsText(c.limits.read) + " s (waiting for " + waitingFor +
             through + ")";
    case IoStatus::closed:
      return "connection to " + f.peer + through + " closed while waiting for " + waitingFor;
    default:
      return "reading from " + f.peer + through + " failed: " + OsDetail(f.osError);
  }
}

// Singular only for exactly one: 1 gives "1 byte", while 0 and 2 give "0 bytes" and "2 bytes".
std::string Bytes(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string TransferText(const ConnectFailure& f, const FailureContext& c) {
  const std::string through = c.route.viaProxy ? ", through proxy " + c.route.proxyPeer : std::string();
  if (c.sending) {
    return "sending the transfer's query to " + f.peer + through + " failed" +
           (f.osError != 0 ? ": " + DescribeOsError(f.osError) : std::string());
  }
  // With 2048 bytes received this reads "2048 bytes of the result", which each branch below
  // quotes.
  const std::string reached = Bytes(f.transferredBytes) + " of the result";
  switch (c.io) {
    case IoStatus::timed_out:
      return "the transfer from " + f.peer + through + " stalled after " + reached + ": nothing more within " +
             SecondsText(c.limits.read) + " s, the connection still open";
    case IoStatus::closed:
      // A close that carries an OS error is reported as a reset, and one without an error as a
      // plain close.
      return "connection to " + f.peer + through + (f.osError != 0 ? " reset" : " closed") + " after " + reached;
    default:
      return "reading the transfer from " + f.peer + through + " failed after " + reached + ": " +
             OsDetail(f.osError);
  }
}

// A break during the idle wait is checked before the COM_PING send and read. A nonzero
// serverErrorCode, taken from an ERR the server sent before closing, is added in parentheses.
std::string HoldText(const ConnectFailure& f, const FailureContext& c) {
  const std::string through = c.route.viaProxy ? ", through proxy " + c.route.proxyPeer : std::string();
  // idleFor is the time since the hold began, not the read limit.
  const std::string after = SecondsText(f.idleFor) + " s";
  if (c.idle) {
    return "the idle session to " + f.peer + through + " was " + (f.osError != 0 ? "reset" : "closed") + " after " +
           after + (f.serverErrorCode != 0 ? " (the server said error " + std::to_string(f.serverErrorCode) + ")" : "");
  }
  if (c.sending) {
    return "sending COM_PING to " + f.peer + through + " failed" +
           (f.osError != 0 ? ": " + DescribeOsError(f.osError) : std::string());
  }
  switch (c.io) {
    case IoStatus::timed_out:
      return "no answer to COM_PING from " + f.peer + through + " within " + SecondsText(c.limits.read) + " s";
    case IoStatus::closed:
      return "connection to " + f.peer + through + " closed while waiting for the answer to COM_PING";
    default:
      return "reading the answer to COM_PING from " + f.peer + through + " failed: " + OsDetail(f.osError);
  }
}

// What the attempt was doing when its deadline ran out.
std::string DeadlineText(const ConnectFailure& f, const FailureContext& c) {
  const std::string through = c.route.viaProxy ? ", through proxy " + c.route.proxyPeer : std::string();
  std::string doing;
  // Login, quit and settings all map to the login answer. No stage has a default here, so every
  // listed stage sets `doing`.
  switch (f.stage) {
    case Stage::name_lookup:
      doing = "the name lookup of " + ToUtf8(c.route.firstHost);
      break;
    case Stage::tcp_connect:
      doing = "the TCP connection to " + f.peer;
      break;
    case Stage::proxy_request:
      doing = "sending the CONNECT request to proxy " + f.peer;
      break;
    case Stage::proxy_reply:
      doing = "the reply of proxy " + f.peer;
      break;
    case Stage::greeting:
      doing = "the server's greeting" + through;
      break;
    case Stage::transfer:
      doing = "the transfer's result" + through + ", " + Bytes(f.transferredBytes) + " of it received";
      break;
    case Stage::hold:
      doing = "the end of the idle time or the answer to COM_PING" + through;
      break;
    case Stage::login:
    case Stage::quit:
    case Stage::settings:
      doing = "the server's answer to the login" + through;
      break;
  }
  // Quotes the whole attempt's limit, not the limit of the step that was running.
  return "the attempt did not finish within " + SecondsText(c.limits.attempt) + " s (while waiting for " + doing + ")";
}

}  // namespace

std::string DescribeFailure(const ConnectFailure& f, const FailureContext& c) {
  // Checked before the stage, so a deadline in any stage gets DeadlineText and never the stage's
  // own wording.
  if (f.cause == Cause::deadline) return DeadlineText(f, c);
  switch (f.stage) {
    case Stage::name_lookup:
      return LookupText(f, c);
    case Stage::tcp_connect:
      return ConnectText(f, c);
    case Stage::proxy_request:
      // A failed CONNECT send needs no helper: the OS error is appended only when nonzero.
      return "sending the CONNECT request to proxy " + f.peer + " failed" +
             (f.osError != 0 ? ": " + DescribeOsError(f.osError) : std::string());
    case Stage::proxy_reply:
      return ProxyReplyText(f, c);
    case Stage::greeting:
    case Stage::login:
    case Stage::quit:
      return LoginText(f, c);
    case Stage::transfer:
      return TransferText(f, c);
    case Stage::hold:
      return HoldText(f, c);
    case Stage::settings:
      break;
  }
  // Settings failures arrive with their message already written by the caller, so it is returned
  // unchanged.
  return f.clientMessage;
}

}  // namespace velmor::db::net
