#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbclient/proxy/TunnelMachine.h"

namespace velmor::db::proxy {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::string_literals;

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string S(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TunnelMachine Tunnel() {
  std::string problem;
  auto request = ConnectRequest::Build(u"db.example", 3306, u"user", Secret(u"pass"), problem);
  EXPECT_TRUE(request.has_value()) << problem;
  return TunnelMachine(std::move(*request), "CONNECT db.example:3306 sent to proxy p:8080");
}

// The request goes first; the reply is judged only once it is out.
TEST(TunnelMachine, SendsTheRequestThenReadsTheReply) {
  TunnelMachine tunnel = Tunnel();
  EXPECT_EQ(tunnel.CurrentStage(), Stage::proxy_request);
  MachineStep first = tunnel.Feed({});
  EXPECT_EQ(first.kind, StepKind::need_more);
  EXPECT_EQ(S(first.toSend), "CONNECT db.example:3306 HTTP/1.1\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n");
  ASSERT_EQ(first.finished.size(), 1u);
  EXPECT_EQ(first.finished[0].stage, Stage::proxy_request);
  EXPECT_EQ(first.finished[0].detail.find("dXNlcjpwYXNz"), std::string::npos);
  EXPECT_EQ(tunnel.CurrentStage(), Stage::proxy_request);  // not out yet
  tunnel.Sent();
  EXPECT_EQ(tunnel.CurrentStage(), Stage::proxy_reply);
}

// Proxy replies as data, each fed whole and one byte at a time: what the
// machine ends in, and what it hands on to the login.
struct ReplyCase {
  const char* name;
  std::string reply;
  StepKind kind;
  std::string leftover;  // done: the server's bytes that came with the header
  Cause cause;           // failed
  std::string message;   // failed
};

const ReplyCase kReplies[] = {
    {"200 alone", "HTTP/1.1 200 Connection established\r\n\r\n", StepKind::done, "", Cause::proxy_status, ""},
    {"the greeting in the same segment goes to the login",
     "HTTP/1.0 200 OK\r\nProxy-Agent: x\r\n\r\n\x4a\x00\x00\x00\x0a"s, StepKind::done, "\x4a\x00\x00\x00\x0a"s,
     Cause::proxy_status, ""},
    {"407 refuses", "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n\r\n",
     StepKind::failed, "", Cause::proxy_status, "proxy answered: HTTP/1.1 407 Proxy Authentication Required"},
    {"not HTTP at all", "SSH-2.0-OpenSSH\r\n", StepKind::failed, "", Cause::proxy_bad_reply,
     "proxy's reply is not HTTP: \"SSH-2.0-OpenSSH\\x0d\\x0a\""},
};

TEST(TunnelMachine, RepliesWholeAndByteByByte) {
  for (const ReplyCase& tc : kReplies) {
    for (const bool drip : {false, true}) {
      SCOPED_TRACE(std::string(tc.name) + (drip ? ", one byte at a time" : ", whole"));
      TunnelMachine tunnel = Tunnel();
      tunnel.Feed({});
      tunnel.Sent();
      MachineStep step;
      const Bytes reply = B(tc.reply);
      if (drip) {
        for (std::size_t i = 0; i < reply.size() && step.kind == StepKind::need_more; ++i) {
          step = tunnel.Feed(std::span(reply).subspan(i, 1));
          if (step.kind == StepKind::done) {
            // Fed byte by byte, nothing past the header is ever taken in.
            EXPECT_TRUE(step.leftover.empty());
          }
        }
        if (step.kind == StepKind::done) continue;
      } else {
        step = tunnel.Feed(reply);
      }
      ASSERT_EQ(step.kind, tc.kind);
      EXPECT_TRUE(step.toSend.empty());
      if (tc.kind == StepKind::done) {
        EXPECT_EQ(S(step.leftover), tc.leftover);
        ASSERT_EQ(step.finished.size(), 1u);
        EXPECT_EQ(step.finished[0].stage, Stage::proxy_reply);
        EXPECT_EQ(step.finished[0].statusLine, tc.reply.substr(0, tc.reply.find('\r')));
      } else {
        EXPECT_EQ(step.failure.stage, Stage::proxy_reply);
        EXPECT_EQ(step.failure.cause, tc.cause);
        // Junk is shown as far as it had come when it was judged.
        if (!drip) {
          EXPECT_EQ(step.failure.clientMessage, tc.message);
        }
      }
    }
  }
}

// The connection breaks off mid-reply: what the bytes so far already say
// is kept, and whether anything had come at all.
TEST(TunnelMachine, InterruptedReplySaysWhatItCan) {
  struct Case {
    const char* name;
    std::string sofar;
    bool partial;
    Cause cause;
    std::string message;
    std::string statusLine;
  };
  const Case cases[] = {
      {"nothing at all", "", false, Cause::timed_out, "", ""},
      {"half a status line", "HTTP/1.1 20", true, Cause::timed_out, "", ""},
      {"a refusal whose header never ended", "HTTP/1.1 403 Forbidden\r\nVia: x\r\n", true, Cause::proxy_status,
       "proxy answered: HTTP/1.1 403 Forbidden", "HTTP/1.1 403 Forbidden"},
      {"a 200 whose header never ended", "HTTP/1.1 200 OK\r\n", true, Cause::timed_out, "", "HTTP/1.1 200 OK"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    TunnelMachine tunnel = Tunnel();
    tunnel.Feed({});
    tunnel.Sent();
    EXPECT_EQ(tunnel.Feed(B(tc.sofar)).kind, StepKind::need_more);
    ConnectFailure f;
    f.stage = tunnel.CurrentStage();
    f.cause = Cause::timed_out;
    EXPECT_EQ(tunnel.Interrupted(f), tc.partial);
    EXPECT_EQ(f.cause, tc.cause);
    EXPECT_EQ(f.clientMessage, tc.message);
    EXPECT_EQ(f.proxyStatusLine, tc.statusLine);
  }
}

}  // namespace
}  // namespace velmor::db::proxy
