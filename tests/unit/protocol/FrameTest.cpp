/*
 * Pins the framing layer byte by byte. ReadFrame reports incomplete and consumes nothing until the
 * 4-byte header and the whole payload are present, consumes only one packet, and fails a stated
 * length over the cap from the header alone. AppendFrame writes the header and refuses an oversize
 * payload without touching the output.
 */
#include "dbclient/protocol/Frame.h"

#include <gtest/gtest.h>

#include "dbclient/protocol/LoginMachine.h"
#include "tests/unit/protocol/ProtocolTestSupport.h"

namespace velmor::db::protocol {
namespace {

using namespace testing;

TEST(Frame, TruncatedAtEveryLengthWaitsForMore) {
  // Two packets back to back: a 5-byte payload (seq 3) and an empty one (seq 4).
  const Bytes stream = Concat({Packet(3, Ascii("hello")), Packet(4, Bytes{})});
  // A 4-byte header plus a 5-byte payload makes 9, so prefixes of 0 to 8 bytes are all incomplete.
  for (std::size_t n = 0; n < 9; ++n) {
    SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
    HeapBytes in{std::span(stream).first(n)};
    Frame f = ReadFrame(in.Span(), kMaxLoginPacket);
    EXPECT_EQ(f.status, FrameStatus::incomplete);
    EXPECT_EQ(f.consumed, 0u);
  }
  for (std::size_t n = 9; n <= stream.size(); ++n) {
    SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
    HeapBytes in{std::span(stream).first(n)};
    Frame f = ReadFrame(in.Span(), kMaxLoginPacket);
    ASSERT_EQ(f.status, FrameStatus::ok);
    EXPECT_EQ(f.sequenceId, 3);
    EXPECT_EQ(Bytes(f.payload.begin(), f.payload.end()), Ascii("hello"));
    EXPECT_EQ(f.consumed, 9u);  // only the first packet: what follows is the caller's
  }
  // The second packet is read from its own start, as a caller would after dropping the 9 consumed
  // bytes.
  HeapBytes second{std::span(stream).subspan(9)};
  Frame f = ReadFrame(second.Span(), kMaxLoginPacket);
  ASSERT_EQ(f.status, FrameStatus::ok);
  EXPECT_EQ(f.sequenceId, 4);
  EXPECT_TRUE(f.payload.empty());
  EXPECT_EQ(f.consumed, 4u);
}

TEST(Frame, StatedLengthOverTheCapFailsFromTheHeaderAlone) {
  struct Case {
    const char* name;
    const char* header;
    FrameStatus status;
  };
  // Lengths are little-endian: 01 00 01 is one above 00 00 01, which states the cap itself and so
  // only waits for its payload.
  const Case cases[] = {
      {"16 MiB - 1, the multi-packet marker", "ffffff00", FrameStatus::error},
      {"16 MiB - 2", "feffff00", FrameStatus::error},
      {"one over the cap", "01000100", FrameStatus::error},
      {"exactly the cap waits for its payload", "00000100", FrameStatus::incomplete},
      {"ASCII 'HTTP' read as a header", "48545450", FrameStatus::error},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    HeapBytes in(FromHex(tc.header));
    Frame f = ReadFrame(in.Span(), kMaxLoginPacket);
    EXPECT_EQ(f.status, tc.status);
    if (tc.status == FrameStatus::error) {
      EXPECT_NE(f.error.find("over the limit"), std::string::npos) << f.error;
    }
  }
}

TEST(Frame, AppendWritesHeaderAndRefusesWhatOneFrameCannotHold) {
  Bytes out;
  const Bytes payload(300, 0xAB);
  ASSERT_TRUE(AppendFrame(out, 7, payload));
  // 300 is 0x12C, giving length bytes 2c 01 00, then sequence 7.
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), FromHex("2c010007"));
  EXPECT_EQ(out.size(), 304u);

  Bytes big(kMaxFramePayload + 1);
  Bytes untouched;
  // The refused append leaves the output empty, so nothing partial is left to send.
  EXPECT_FALSE(AppendFrame(untouched, 0, big));
  EXPECT_TRUE(untouched.empty());
}

TEST(Frame, ComQuitIsOnePacketWithSequenceZero) { EXPECT_EQ(BuildComQuit(), FromHex("0100000001")); }

}  // namespace
}  // namespace velmor::db::protocol
