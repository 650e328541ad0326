// The machines that run on a logged-in session: the transfer (COM_QUERY of
// a sized result, read by the streaming reader) and COM_PING. Bytes in,
// bytes out, for any split of the server's answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbclient/protocol/PingMachine.h"
#include "dbclient/protocol/TransferMachine.h"
#include "tests/unit/protocol/ProtocolTestSupport.h"

namespace velmor::db::protocol {
namespace {

using testing::Ascii;
using testing::Bytes;
using testing::Concat;
using testing::ErrPayload;
using testing::FromHex;
using testing::HeapBytes;
using testing::OkPayload;
using testing::Packet;

// Builds a MySQL length-encoded string of n copies of fill. The prefix is one length byte below
// 251, 0xFC and two little-endian bytes below 65536, and otherwise 0xFD and three bytes. For n =
// 65536 that is FD 00 00 01 and then the 65536 bytes, 65540 in all, the figure the "a row missing"
// case expects.
Bytes LenencString(std::size_t n, char fill) {
  Bytes out;
  // Single length bytes stop below 251 because the bytes from 0xFB up are markers; 0xFB is NULL in
  // a text row.
  if (n < 251) {
    out.push_back(static_cast<std::uint8_t>(n));
  } else if (n < 65536) {
    out = {0xFC, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)};
  } else {
    out = {0xFD, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n >> 16)};
  }
  // The fill follows the prefix, so a row's wire size is n plus 1, 3 or 4 bytes: 34464 gets FC A0
  // 86 and totals 34467 bytes.
  out.insert(out.end(), n, static_cast<std::uint8_t>(fill));
  return out;
}

// What MariaDB and MySQL answer to the transfer's query: one column, the
// rows of 'x', EOF packets (the login does not ask for CLIENT_DEPRECATE_EOF).
// `rows` holds each row's length, or -1 for a NULL.
Bytes Answer(const std::vector<long> rows) {
  // catalog "def", empty schema, table and original table, name "r", empty
  // original name, then the fixed fields of a VARCHAR.
  const Bytes column = Concat({Ascii("\x03" "def"), FromHex("00 00 00"), Ascii("\x01" "r"), FromHex("00"),
                               FromHex("0c 2100 00000400 fd 0000 1f 0000")});
  // An EOF packet: the 0xFE marker, then two bytes of warning count and two bytes of status flags.
  const Bytes eof = FromHex("fe 0000 0200");
  // Sequence ids carry on from the query's 0: the column count (one column) at 1, the column
  // definition at 2, and the EOF after the definitions at 3.
  Bytes out = Concat({Packet(1, FromHex("01")), Packet(2, column), Packet(3, eof)});
  std::uint8_t seq = 4;
  for (long n : rows) {
    // -1 becomes the single byte 0xFB, the NULL marker of a text row, so two NULL rows add only 2
    // bytes, as the "rows of NULL" case expects.
    const Bytes row = n < 0 ? Bytes{0xFB} : LenencString(static_cast<std::size_t>(n), 'x');
    const Bytes p = Packet(seq++, row);
    out.insert(out.end(), p.begin(), p.end());
  }
  // The closing EOF takes the next id: with rows at 4 and 5, it gets 6.
  const Bytes end = Packet(seq, eof);
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

// What FeedAll ends with: the machine's last step, the bytes its first, empty call asked to send,
// and how many calls carried answer bytes.
struct Fed {
  MachineStep last;
  Bytes sent;
  std::size_t calls = 0;
};

// The first call with nothing, then `answer` in pieces of `split` bytes,
// until the machine is done or failed.
Fed FeedAll(Machine& m, const Bytes& answer, std::size_t split) {
  Fed f;
  // The empty first call is where a machine hands out its request; only this call's toSend is
  // recorded.
  f.last = m.Feed({});
  f.sent = f.last.toSend;
  // Every span given to the machine points into this one copy, which lives until FeedAll returns.
  const HeapBytes input(answer);
  // Feeding stops once the step is no longer need_more, so bytes after a done or failed step are
  // never fed. A split equal to the answer's size feeds everything in one call.
  for (std::size_t at = 0; at < answer.size() && f.last.kind == StepKind::need_more; at += split) {
    // The last piece takes what is left: a 10-byte answer with split 4 goes in as 4, 4 and 2.
    const std::size_t n = std::min(split, answer.size() - at);
    f.last = m.Feed(input.Span().subspan(at, n));
    // Once the request is out, reading the answer must never produce more bytes to send.
    EXPECT_TRUE(f.last.toSend.empty());
    ++f.calls;
  }
  return f;
}

TEST(TransferQuery, RowsOfTheSizeAskedFromASmallRecursion) {
  struct Case {
    std::uint64_t bytes;
    std::string last;  // the last row's length and how many rows
  };
  // Every row is a full 65536 bytes except the last, which takes the rest. The row index a.n * 32
  // + b.n reaches up to 1024 rows from the 32 values of n. So 100000 = 65536 + 34464 gives two
  // rows, with index 1 holding 34464; 64 MiB gives 1024 full rows; and one byte less cuts the last
  // row to 65535.
  const Case cases[] = {
      {64 * 1024, "= 0, 65536, 65536)) FROM r AS a, r AS b WHERE a.n * 32 + b.n < 1"},
      {100000, "= 1, 34464, 65536)) FROM r AS a, r AS b WHERE a.n * 32 + b.n < 2"},
      {64 * 1024 * 1024, "= 1023, 65536, 65536)) FROM r AS a, r AS b WHERE a.n * 32 + b.n < 1024"},
      {64 * 1024 * 1024 - 1, "= 1023, 65535, 65536)) FROM r AS a, r AS b WHERE a.n * 32 + b.n < 1024"},
  };
  for (const Case& tc : cases) {
    const std::string q = TransferQuery(tc.bytes);
    SCOPED_TRACE(q);
    // rfind from position 0 can only match at the start, so this checks that the query begins with
    // the fixed CTE and select.
    EXPECT_EQ(q.rfind("WITH RECURSIVE r(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM r WHERE n < 31) SELECT "
                      "REPEAT('x', IF(a.n * 32 + b.n ",
                      0),
              0u);
    EXPECT_TRUE(q.ends_with(tc.last));
  }
}

TEST(TransferMachine, SendsTheQueryThenReadsTheAnswerForAnySplit) {
  // The answer for 100000 bytes: one full row, then the 34464-byte rest.
  const Bytes answer = Answer({65536, 34464});
  // Splits of 1 and 3 bytes cut packet headers and length prefixes apart, 4096 cuts inside rows,
  // and the full size feeds the answer in one call.
  for (std::size_t split : {std::size_t{1}, std::size_t{3}, std::size_t{4096}, answer.size()}) {
    SCOPED_TRACE(split);
    TransferMachine m(100000, false);
    EXPECT_EQ(m.CurrentStage(), Stage::transfer);
    const Fed f = FeedAll(m, answer, split);
    // 0x03 is COM_QUERY. The command packet carries sequence id 0, which is why the server's
    // answer starts at 1.
    Bytes payload = {0x03};
    const std::string q = TransferQuery(100000);
    payload.insert(payload.end(), q.begin(), q.end());
    EXPECT_EQ(f.sent, Packet(0, payload));
    EXPECT_EQ(f.last.kind, StepKind::done) << f.last.failure.clientMessage;
    EXPECT_TRUE(f.last.leftover.empty());
    // Received counts every answer byte, packet headers included, not just row data.
    EXPECT_EQ(m.Received(), answer.size());
    EXPECT_EQ(m.Progress().rows, 2u);
    EXPECT_TRUE(m.Progress().firstRowArrived);
  }
}

TEST(TransferMachine, AnAnswerShortOfTheSizeIsAFailure) {
  struct Case {
    const char* name;
    Bytes answer;
    Cause cause;
    std::string message;
    std::uint16_t code = 0;
  };
  const Bytes full = Answer({65536, 34464});
  // The byte counts are the rows' wire sizes: 65540 for FD, three length bytes and 65536; 2 for
  // two NULL markers; and 65540 + 101 for the short rows.
  const Case cases[] = {
      {"a row missing", Answer({65536}), Cause::protocol_violation, "held 1 rows with 65540 bytes, not the 2 rows"},
      // A server whose max_allowed_packet is below the row: REPEAT gives NULL.
      {"rows of NULL", Answer({-1, -1}), Cause::protocol_violation, "held 2 rows with 2 bytes"},
      {"short rows", Answer({65536, 100}), Cause::protocol_violation, "held 2 rows with 65641 bytes"},
      {"the query refused", Packet(1, ErrPayload(3636, "HY000", "Recursive query aborted after 1001 iterations")),
       Cause::server_error, "refused the transfer's query: error 3636", 3636},
      {"no result set", Packet(1, OkPayload()), Cause::protocol_violation, "held 0 rows"},
      {"bytes after the end", Concat({full, FromHex("01")}), Cause::protocol_violation,
       "sent 1 bytes after the end of the transfer's result"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    TransferMachine m(100000, false);
    // Each answer goes in as one piece, so in "bytes after the end" the extra byte arrives
    // together with the final EOF.
    const Fed f = FeedAll(m, tc.answer, tc.answer.size());
    ASSERT_EQ(f.last.kind, StepKind::failed);
    EXPECT_EQ(f.last.failure.stage, Stage::transfer);
    EXPECT_EQ(f.last.failure.cause, tc.cause);
    EXPECT_EQ(f.last.failure.serverErrorCode, tc.code);
    EXPECT_NE(f.last.failure.clientMessage.find(tc.message), std::string::npos) << f.last.failure.clientMessage;
    // transferredBytes reports every byte fed, including the refused and trailing cases.
    EXPECT_EQ(f.last.failure.transferredBytes, tc.answer.size());
  }
}

// A connection that breaks mid-answer: the failure names the bytes reached.
TEST(TransferMachine, AnInterruptionNamesTheBytesReached) {
  const Bytes answer = Answer({65536, 34464});
  // 0 is before any answer and 1 is inside the first header. 70000 falls inside the second row,
  // which starts after about 65585 bytes of headers, definition and first row. size - 1 lacks only
  // the final EOF's last byte.
  for (std::size_t reached : {std::size_t{0}, std::size_t{1}, std::size_t{70000}, answer.size() - 1}) {
    SCOPED_TRACE(reached);
    TransferMachine m(100000, false);
    const Fed f = FeedAll(m, Bytes(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(reached)), 1000);
    EXPECT_EQ(f.last.kind, StepKind::need_more);
    ConnectFailure failure;
    // Interrupted returns true only when some answer bytes had come; with none, it returns false.
    EXPECT_EQ(m.Interrupted(failure), reached > 0);
    // Even with no bytes, transferredBytes is still filled in, here with 0.
    EXPECT_EQ(failure.transferredBytes, reached);
  }
}

TEST(PingMachine, OkAfterThePingForAnySplitAndEveryOtherAnswerFails) {
  struct Case {
    const char* name;
    Bytes answer;
    StepKind kind;
    Cause cause = Cause::network_error;
    std::string message = {};
    bool anySplit = true;  // false: the answer must come in one read to be seen whole
  };
  // The OK the server sends back, at sequence 1 after the ping's 0.
  const Bytes ok = Packet(1, OkPayload());
  // Two OKs in one read are only caught when both arrive in one call, hence anySplit false for
  // that case. "ffffff01" is a bare header claiming the largest 3-byte length, with sequence 1. It
  // must fail from the header alone, because at a 1-byte split nothing more is fed.
  const Case cases[] = {
      {"OK", ok, StepKind::done},
      {"ERR", Packet(1, ErrPayload(1927, "70100", "Connection was killed")), StepKind::failed, Cause::server_error,
       "error 1927"},
      {"neither OK nor ERR", Packet(1, FromHex("fe 0000 0200")), StepKind::failed, Cause::protocol_violation,
       "neither OK nor ERR"},
      {"an empty packet", Packet(1, Bytes{}), StepKind::failed, Cause::protocol_violation, "empty answer"},
      {"a second packet in the same read", Concat({ok, ok}), StepKind::failed, Cause::protocol_violation,
       "more than one packet", false},
      {"a packet too large", FromHex("ffffff01"), StepKind::failed, Cause::protocol_violation, "COM_PING"},
  };
  for (const Case& tc : cases) {
    // With anySplit the answer goes in one byte at a time and then whole; without it, whole twice.
    for (std::size_t split : {tc.anySplit ? std::size_t{1} : tc.answer.size(), tc.answer.size()}) {
      SCOPED_TRACE(std::string(tc.name) + ", split " + std::to_string(split));
      PingMachine m;
      EXPECT_EQ(m.CurrentStage(), Stage::hold);
      const Fed f = FeedAll(m, tc.answer, split);
      // The ping is one packet: length 1, sequence 0, and the payload 0x0E, the COM_PING command
      // byte.
      EXPECT_EQ(f.sent, FromHex("01000000 0e"));
      ASSERT_EQ(f.last.kind, tc.kind) << f.last.failure.clientMessage;
      // A done step carries no failure to check.
      if (tc.kind != StepKind::failed) continue;
      EXPECT_EQ(f.last.failure.stage, Stage::hold);
      EXPECT_EQ(f.last.failure.cause, tc.cause);
      EXPECT_NE(f.last.failure.clientMessage.find(tc.message), std::string::npos) << f.last.failure.clientMessage;
    }
  }
}

}  // namespace
}  // namespace velmor::db::protocol
