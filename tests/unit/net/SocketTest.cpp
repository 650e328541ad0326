/*
 * Exercises Socket against a ScriptedPeer on loopback and checks how each outcome maps to an
 * IoStatus. Each test gives the peer a script of actions, connects with an absolute deadline, then
 * drives SendAll and Receive with limits relative to each call. A peer reset, like an orderly
 * close, comes back as closed, a silent peer as timed_out, and IO on a socket that was never
 * connected as closed.
 */
#include <gtest/gtest.h>

#include "dbclient/net/Socket.h"
#include "tests/unit/net/ScriptedPeer.h"

namespace velmor::db::net {
namespace {

using namespace std::chrono_literals;
using test::PeerAction;
using test::ScriptedPeer;
using Clock = std::chrono::steady_clock;

constexpr Ipv4Address kLoopback{{127, 0, 0, 1}};

// Copies only the first n bytes, so n must not exceed bytes.size(); callers pass the count a
// Receive reported.
std::string Text(std::span<const std::uint8_t> bytes, std::size_t n) {
  return {reinterpret_cast<const char*>(bytes.data()), n};
}

// UnusedLoopbackPort binds and then releases a port, so nothing listens there; the failed connect
// must also leave the socket unopened.
TEST(Socket, ConnectToAPortNobodyListensOnIsRefused) {
  Socket socket;
  const IoResult r = socket.Connect(kLoopback, test::peer::UnusedLoopbackPort(), Clock::now() + 5s);
  EXPECT_EQ(r.status, IoStatus::refused);
  EXPECT_NE(r.osError, 0);
  EXPECT_FALSE(socket.IsOpen());
}

TEST(Socket, SendsAndReceivesThenSeesTheClose) {
  // The peer reads exactly five bytes before it replies, so all of "ping!" has to be sent; the
  // loop gathers chunks until closed because the reply may arrive split.
  ScriptedPeer peer({PeerAction::ReadBytes(5), PeerAction::Send("hello"), PeerAction::Close()});
  Socket socket;
  ASSERT_EQ(socket.Connect(kLoopback, peer.Port(), Clock::now() + 5s).status, IoStatus::ok);
  const std::string ping = "ping!";
  ASSERT_EQ(socket.SendAll({reinterpret_cast<const std::uint8_t*>(ping.data()), ping.size()}, 5s).status,
            IoStatus::ok);
  std::vector<std::uint8_t> buffer(64);
  std::string got;
  for (;;) {
    const IoResult r = socket.Receive(buffer, 5s);
    if (r.status != IoStatus::ok) {
      EXPECT_EQ(r.status, IoStatus::closed);
      break;
    }
    got += Text(buffer, r.bytes);
  }
  EXPECT_EQ(got, "hello");
  EXPECT_EQ(peer.Received(), "ping!");
}

TEST(Socket, ResetIsAClose) {
  // The pause lets the connect finish before the peer resets, and the reset must then read as
  // closed rather than as an error.
  ScriptedPeer peer({PeerAction::Pause(50ms), PeerAction::Reset()});
  Socket socket;
  ASSERT_EQ(socket.Connect(kLoopback, peer.Port(), Clock::now() + 5s).status, IoStatus::ok);
  std::vector<std::uint8_t> buffer(64);
  EXPECT_EQ(socket.Receive(buffer, 5s).status, IoStatus::closed);
}

TEST(Socket, ReceiveFromASilentPeerStopsAtItsLimit) {
  ScriptedPeer peer({});
  Socket socket;
  ASSERT_EQ(socket.Connect(kLoopback, peer.Port(), Clock::now() + 5s).status, IoStatus::ok);
  std::vector<std::uint8_t> buffer(64);
  const auto start = Clock::now();
  EXPECT_EQ(socket.Receive(buffer, 300ms).status, IoStatus::timed_out);
  // Checks that Receive waited out the whole limit instead of returning early.
  EXPECT_GE(Clock::now() - start, 300ms);
}

TEST(Socket, EachReceiveHasItsOwnLimit) {
  // A byte every 200 ms never trips a 500-ms limit per read: the limit is
  // for one read, not for the exchange.
  ScriptedPeer peer({PeerAction::Send("a"), PeerAction::Pause(200ms), PeerAction::Send("b"),
                     PeerAction::Pause(200ms), PeerAction::Send("c"), PeerAction::Pause(200ms),
                     PeerAction::Send("d"), PeerAction::Close()});
  Socket socket;
  ASSERT_EQ(socket.Connect(kLoopback, peer.Port(), Clock::now() + 5s).status, IoStatus::ok);
  std::vector<std::uint8_t> buffer(64);
  std::string got;
  IoResult r;
  while ((r = socket.Receive(buffer, 500ms)).status == IoStatus::ok) got += Text(buffer, r.bytes);
  EXPECT_EQ(r.status, IoStatus::closed);
  EXPECT_EQ(got, "abcd");
}

TEST(Socket, ClosedSocketRefusesIo) {
  // A default-constructed socket was never connected.
  Socket socket;
  std::vector<std::uint8_t> buffer(8);
  EXPECT_EQ(socket.Receive(buffer, 10ms).status, IoStatus::closed);
  EXPECT_EQ(socket.SendAll(buffer, 10ms).status, IoStatus::closed);
}

}  // namespace
}  // namespace velmor::db::net
