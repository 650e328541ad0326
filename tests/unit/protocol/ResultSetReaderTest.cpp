/*
 * Tests ResultSetReader on server answers to a text query, built packet by packet with the helpers
 * here or taken from captures, and also tests BuildComQuery's framing. Each answer is fed through
 * Feed in several splits, with every piece in its own exact-size heap block. For accepted answers
 * the tests require the same status, consumed count, progress, warnings and status flags whatever
 * the split. For refused answers they require the same failure stage, cause, message and stopping
 * byte. Answer numbers framed packets from 1, while Stream and Drive generate rows past 16 MiB in
 * 64 KiB chunks, so those rows are checked without being held in memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dbclient/protocol/ComQuery.h"
#include "dbclient/protocol/Frame.h"
#include "dbclient/protocol/ResultSetReader.h"
#include "tests/unit/protocol/ProtocolTestSupport.h"

namespace velmor::db::protocol {
namespace {

using namespace testing;

// --- Building the server's answer ------------------------------------------

Bytes Lenenc(std::uint64_t v) {
  // Values below 0xFB fit in one byte. Larger ones take a marker and a little-endian value: 0xFC
  // with 2 bytes up to 0xFFFF, 0xFD with 3 bytes up to 0xFFFFFF, and 0xFE with 8 bytes above that.
  // So 251 gives fc fb 00 and 65536 gives fd 00 00 01.
  if (v < 0xFB) return {static_cast<std::uint8_t>(v)};
  Bytes out;
  // The default width of 8 serves the 0xFE branch, which sets no width of its own.
  std::size_t width = 8;
  if (v <= 0xFFFF) {
    out.push_back(0xFC);
    width = 2;
  } else if (v <= 0xFFFFFF) {
    out.push_back(0xFD);
    width = 3;
  } else {
    out.push_back(0xFE);
  }
  for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

// A length-encoded length followed by the raw characters; an empty string is the single byte 00.
Bytes LenencString(std::string_view s) { return Concat({Lenenc(s.size()), Ascii(s)}); }

// Column Definition 41 for a VARCHAR column of utf8mb4.
Bytes ColumnDef(std::string_view name) {
  // Six length-encoded strings, the first "def" and the fifth the column's name, then a 0x0c
  // length byte and 12 fixed bytes. The refused cases below cut, lengthen or relabel exactly these
  // parts.
  return Concat({LenencString("def"), LenencString("velmor_db"), LenencString(""), LenencString(""), LenencString(name),
                 LenencString(""), FromHex("0c 2d00 00000400 fd 0000 1f 0000")});
}

// A text row: each value a string<lenenc>, nullopt sent as 0xFB.
Bytes Row(std::initializer_list<std::optional<std::string_view>> values) {
  Bytes out;
  for (const auto& v : values) {
    // A NULL is one 0xFB byte with no length and no data.
    const Bytes field = v ? LenencString(*v) : Bytes{0xFB};
    out.insert(out.end(), field.begin(), field.end());
  }
  return out;
}

Bytes Eof(std::uint16_t warnings = 0, std::uint16_t status = 0x0022) {
  // Five bytes: 0xFE, then warnings and then status, each little-endian.
  return {0xFE, static_cast<std::uint8_t>(warnings), static_cast<std::uint8_t>(warnings >> 8),
          static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(status >> 8)};
}

// OK_Packet with the 0xFE header that ends rows under CLIENT_DEPRECATE_EOF.
Bytes OkFe(std::uint16_t warnings = 0, std::uint16_t status = 0x0022) {
  // Seven bytes: 0xFE and two zero bytes, then status before warnings, the reverse of Eof's order.
  return {0xFE,
          0x00,
          0x00,
          static_cast<std::uint8_t>(status),
          static_cast<std::uint8_t>(status >> 8),
          static_cast<std::uint8_t>(warnings),
          static_cast<std::uint8_t>(warnings >> 8)};
}

// The server's side of one answer: packets numbered from 1, since COM_QUERY
// went out as 0.
class Answer {
 public:
  // Uses the next expected id, so a run of Add calls numbers the packets 1, 2, 3 and so on.
  Answer& Add(std::span<const std::uint8_t> payload) { return AddWithId(seq_, payload); }
  Answer& AddWithId(std::uint8_t id, std::span<const std::uint8_t> payload) {
    const Bytes p = Packet(id, payload);
    bytes_.insert(bytes_.end(), p.begin(), p.end());
    // Later Add calls continue after whatever id was given here; the uint8_t cast wraps 255 to 0,
    // as packet ids do.
    seq_ = static_cast<std::uint8_t>(id + 1);
    return *this;
  }
  Answer& Raw(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  const Bytes& Get() const { return bytes_; }

 private:
  std::uint8_t seq_ = 1;
  Bytes bytes_;
};

// A result set as a server sends it: metadata, rows, end, in either mode.
Bytes ResultSet(bool deprecateEof, const std::vector<std::string>& columns, const std::vector<Bytes>& rows,
                std::uint16_t warnings = 0, std::uint16_t status = 0x0022) {
  Answer a;
  // The column count packet comes first; under deprecateEof no metadata EOF follows the
  // definitions.
  a.Add(Lenenc(columns.size()));
  for (const auto& c : columns) a.Add(ColumnDef(c));
  // The metadata EOF always carries the default warnings and status; only the closing packet takes
  // the given ones.
  if (!deprecateEof) a.Add(Eof());
  for (const auto& r : rows) a.Add(r);
  a.Add(deprecateEof ? OkFe(warnings, status) : Eof(warnings, status));
  return a.Get();
}

// Captured from MariaDB 10.11.19-MariaDB-0+deb12u1 (Debian 12's
// mariadb-server, a private instance with default settings) over its Unix
// socket, by a script client that logged in as root with this program's
// capabilities, once with and once without CLIENT_DEPRECATE_EOF, and sent
//   SELECT 1 AS one, NULL AS n, 'abc' AS s UNION ALL SELECT 2, 'x', NULL
// (two rows: 1, NULL, 'abc' and 2, 'x', NULL); then, with no database
// selected, SELECT * FROM nope. Each is the server's whole answer.
namespace mariadb_answer {
const char* const kTwoRowsEof =
    "01000001031900000203646566000000036f6e65000c3f00020000000381000000001700000303646566000000016e000c2d0004"
    "000000fd000027000017000004036465660000000173000c2d000c000000fd000027000005000005fe00000200070000060131fb"
    "036162630500000701320178fb05000008fe00000200";
const char* const kTwoRowsDeprecateEof =
    "01000001031900000203646566000000036f6e65000c3f00020000000381000000001700000303646566000000016e000c2d0004"
    "000000fd000027000017000004036465660000000173000c2d000c000000fd0000270000070000050131fb036162630500000601"
    "320178fb07000007fe000002000000";
const char* const kErr1046 = "1d000001ff16042333443030304e6f2064617461626173652073656c6563746564";
}  // namespace mariadb_answer

// --- Feeding it --------------------------------------------------------------

struct Outcome {
  // Status and progress are those of the last Feed call.
  ResultSetStatus status = ResultSetStatus::need_more;
  std::size_t consumed = 0;  // over all calls
  ResultSetProgress progress;
};

// Feeds `bytes` in pieces of the sizes `next` picks, each piece in its own
// exact-size heap block, until the reader is done or failed.
Outcome FeedInPieces(ResultSetReader& reader, std::span<const std::uint8_t> bytes,
                     const std::function<std::size_t()>& next) {
  Outcome o;
  std::size_t at = 0;
  do {
    // Each piece is clamped to what is left. With empty input the do-while still feeds one empty
    // span.
    const std::size_t n = std::min(next(), bytes.size() - at);
    // Each piece gets its own block of exactly n bytes, so the reader cannot reach into the next
    // piece.
    HeapBytes piece(bytes.subspan(at, n));
    const ResultSetStep step = reader.Feed(piece.Span());
    // A reader may stop short of a piece only when it is done or failed; while it needs more, it
    // must take every byte offered.
    EXPECT_LE(step.consumed, n);
    if (step.status == ResultSetStatus::need_more) {
      EXPECT_EQ(step.consumed, n);
    }
    o.status = step.status;
    o.consumed += step.consumed;
    o.progress = step.progress;
    at += n;
    // Bytes left after done or failed are not fed again, so consumed counts only what the reader
    // took.
    if (step.status != ResultSetStatus::need_more) break;
  } while (at < bytes.size());
  return o;
}

struct Split {
  const char* name;
  // make returns a fresh size generator for each run, so each seeded generator restarts from its
  // seed for every case.
  std::function<std::function<std::size_t()>()> make;
};

const std::vector<Split>& Splits() {
  static const std::vector<Split> splits = {
      {"whole", [] { return [] { return std::size_t{1} << 30; }; }},
      {"one byte at a time", [] { return [] { return std::size_t{1}; }; }},
      {"random pieces (seed 1)",
       [] {
         // The mt19937 lives inside the mutable lambda, so successive calls draw a reproducible
         // run of sizes from 1 to 13. "whole" asks for 1 << 30 bytes, more than any case holds, so
         // it feeds everything at once.
         return [rng = std::mt19937(1)]() mutable { return std::uniform_int_distribution<std::size_t>(1, 13)(rng); };
       }},
      {"random pieces (seed 7)",
       [] {
         // Larger pieces, from 1 to 40 bytes and from another seed, cut the packets at other
         // places.
         return [rng = std::mt19937(7)]() mutable { return std::uniform_int_distribution<std::size_t>(1, 40)(rng); };
       }},
  };
  return splits;
}

// --- Answers that are accepted ---------------------------------------------

struct GoodCase {
  std::string name;
  bool deprecateEof;
  Bytes bytes;
  std::uint64_t columns;
  std::uint64_t rows;
  std::uint64_t rowBytes;  // payload bytes of the rows
  std::uint16_t warnings;
  std::uint16_t statusFlags;
};

// Sums payload sizes only, without the 4-byte headers, which is the figure progress.rowBytes must
// reach.
std::uint64_t PayloadBytes(const std::vector<Bytes>& rows) {
  std::uint64_t n = 0;
  for (const auto& r : rows) n += r.size();
  return n;
}

std::vector<GoodCase> GoodCases() {
  std::vector<GoodCase> cases;
  const std::vector<Bytes> oneRow = {Row({"1"})};
  std::vector<Bytes> many;
  // Row i carries i 'x' characters. The 300 rows plus the metadata push the sequence ids past 255,
  // so they wrap.
  for (int i = 0; i < 300; ++i)
    many.push_back(Row({std::to_string(i), std::string(static_cast<std::size_t>(i), 'x'), "z"}));
  const std::vector<Bytes> nulls = {Row({std::nullopt, "a"}), Row({"b", std::nullopt}),
                                    Row({std::nullopt, std::nullopt})};
  const std::vector<Bytes> empties = {Row({"", ""})};
  // A first field given with the 8-byte length prefix (0xFE) in a packet of
  // 9 bytes or more is a row, not the EOF.
  const std::vector<Bytes> feRow = {Concat({FromHex("fe 0300000000000000"), Ascii("abc")})};
  // Field lengths of 251 and 65536 take the 0xFC and 0xFD prefixes.
  const std::vector<Bytes> wide = {Row({std::string(251, 'w'), std::string(65536, 'v')})};
  // Every case is built twice, once for each end-of-rows mode, and the mode goes into its name.
  for (bool dep : {false, true}) {
    const std::string mode = dep ? ", CLIENT_DEPRECATE_EOF" : ", EOF packets";
    auto add = [&](std::string name, Bytes bytes, std::uint64_t cols, const std::vector<Bytes>& rows,
                   std::uint16_t warnings = 0, std::uint16_t status = 0x0022) {
      // The expected row count and rowBytes come from the same row payloads that were framed, so
      // they stay in step with the builders.
      cases.push_back({name + mode, dep, std::move(bytes), cols, rows.size(), PayloadBytes(rows), warnings, status});
    };
    // The two row payloads of the capture are given as hex so that rowBytes can be checked; the
    // captured end carries status 0x0002 and no warnings.
    add("MariaDB 10.11's two rows with NULLs",
        FromHex(dep ? mariadb_answer::kTwoRowsDeprecateEof : mariadb_answer::kTwoRowsEof), 3,
        {FromHex("0131fb03616263"), FromHex("01320178fb")}, 0, 0x0002);
    // A lone OK where the column count is due ends the answer with no columns. The reader takes
    // its warnings (1) and status (0x0002) from the OK payload.
    add("OK in place of a result set", Answer().Add(FromHex("00 00 00 0200 0100")).Get(), 0, {}, 1, 0x0002);
    add("no rows", ResultSet(dep, {"a"}, {}), 1, {});
    add("one column, one row", ResultSet(dep, {"1"}, oneRow), 1, oneRow);
    add("three columns, 300 rows (sequence ids wrap past 255)", ResultSet(dep, {"i", "pad", "z"}, many), 3, many);
    add("NULL fields", ResultSet(dep, {"a", "b"}, nulls), 2, nulls);
    add("empty strings", ResultSet(dep, {"a", "b"}, empties), 2, empties);
    add("fields with 2- and 3-byte lengths", ResultSet(dep, {"w", "v"}, wide), 2, wide);
    add("warnings and status of the end", ResultSet(dep, {"1"}, oneRow, 3, 0x0402), 1, oneRow, 3, 0x0402);
    // The 12-byte row that starts with 0xFE is tried only with EOF packets.
    if (!dep) add("a row starting with 0xFE", ResultSet(dep, {"f"}, feRow), 1, feRow);
  }
  return cases;
}

TEST(ResultSetReader, AcceptsEveryAnswerTheSameWayForAnySplit) {
  for (const GoodCase& tc : GoodCases()) {
    for (const Split& split : Splits()) {
      SCOPED_TRACE(tc.name + ", fed " + split.name);
      // A fresh reader is made for each split, built with the case's mode.
      ResultSetReader reader(tc.deprecateEof);
      const Outcome o = FeedInPieces(reader, tc.bytes, split.make());
      // On failure, the reader's client message is printed to explain it.
      ASSERT_EQ(o.status, ResultSetStatus::done) << reader.Failure().clientMessage;
      EXPECT_EQ(reader.State(), ResultSetState::done);
      // Done must come exactly at the answer's last byte.
      EXPECT_EQ(o.consumed, tc.bytes.size());
      EXPECT_EQ(o.progress.columns, tc.columns);
      EXPECT_EQ(o.progress.rows, tc.rows);
      EXPECT_EQ(o.progress.rowBytes, tc.rowBytes);
      // firstRowArrived must be set exactly when some row was sent.
      EXPECT_EQ(o.progress.firstRowArrived, tc.rows > 0);
      EXPECT_EQ(reader.Warnings(), tc.warnings);
      EXPECT_EQ(reader.StatusFlags(), tc.statusFlags);
    }
  }
}

TEST(ResultSetReader, TruncatedAtEveryLengthNeedsMoreAndResumes) {
  for (const GoodCase& tc : GoodCases()) {
    // Every prefix length is tried, so answers over 4096 bytes are skipped.
    if (tc.bytes.size() > 4096) continue;  // the long ones add nothing but time
    SCOPED_TRACE(tc.name);
    // n runs from 0, which is an empty feed, up to one byte short of the whole answer, so every
    // cut point inside headers, lengths and fields is tried once.
    for (std::size_t n = 0; n < tc.bytes.size(); ++n) {
      SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
      ResultSetReader reader(tc.deprecateEof);
      HeapBytes head{std::span(tc.bytes).first(n)};
      const ResultSetStep first = reader.Feed(head.Span());
      ASSERT_EQ(first.status, ResultSetStatus::need_more) << reader.Failure().clientMessage;
      // Even mid-header, the reader must take all n bytes and hold the partial state itself.
      EXPECT_EQ(first.consumed, n);
      HeapBytes rest{std::span(tc.bytes).subspan(n)};
      const ResultSetStep second = reader.Feed(rest.Span());
      // The rest, fed in one call, must finish the answer, so nothing taken in the first call may
      // be lost.
      ASSERT_EQ(second.status, ResultSetStatus::done) << reader.Failure().clientMessage;
      EXPECT_EQ(second.consumed, tc.bytes.size() - n);
      EXPECT_EQ(second.progress.rows, tc.rows);
    }
  }
}

// What follows the end is the next command's: reported unconsumed, not read.
TEST(ResultSetReader, BytesAfterTheEndAreLeftToTheCaller) {
  struct Case {
    const char* name;
    bool deprecateEof;
    Bytes answer;
  };
  const Case cases[] = {
      {"after the closing EOF", false, ResultSet(false, {"a"}, {Row({"1"})})},
      {"after the closing OK", true, ResultSet(true, {"a"}, {Row({"1"})})},
      {"after an OK in place of a result set", false, Answer().Add(OkPayload()).Get()},
  };
  // Garbage that would fail the reader if it read it.
  const Bytes next = FromHex("ffffff00 ff");
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The answer and the next command's bytes arrive in one buffer.
    const Bytes stream = Concat({tc.answer, next});
    ResultSetReader reader(tc.deprecateEof);
    HeapBytes in(stream);
    const ResultSetStep step = reader.Feed(in.Span());
    ASSERT_EQ(step.status, ResultSetStatus::done) << reader.Failure().clientMessage;
    // The reader must stop at the answer's last byte.
    EXPECT_EQ(step.consumed, tc.answer.size());
    HeapBytes again(next);
    const ResultSetStep after = reader.Feed(again.Span());
    // After done, further input is left alone: Feed reports done again with 0 consumed.
    EXPECT_EQ(after.status, ResultSetStatus::done);
    EXPECT_EQ(after.consumed, 0u);
  }
}

TEST(ResultSetReader, FirstRowIsSeenAtItsFirstByteAndRowBytesGrowInsideARow) {
  const Bytes row = Row({std::string(1000, 'r')});
  const Bytes stream = ResultSet(false, {"r"}, {row, row});
  // The stream ends with two rows, each a 4-byte header plus row.size() bytes, and then the
  // closing EOF packet. Stepping back over those reaches the first row's header, and + 4 passes
  // it. row is 1003 bytes: fc e8 03 and 1000 'r' characters.
  const std::size_t firstRowAt = stream.size() - 2 * (4 + row.size()) - (4 + Eof().size()) + 4;
  struct Case {
    const char* name;
    std::size_t fed;
    bool firstRow;
    std::uint64_t rows;
    std::uint64_t rowBytes;
  };
  // rowBytes counts payload bytes as they arrive, before a row is whole, while rows grows only
  // when a row ends. A complete header alone does not make the first row arrive.
  const Case cases[] = {
      {"up to the first row's header", firstRowAt, false, 0, 0},
      {"its first byte", firstRowAt + 1, true, 0, 1},
      {"half of it", firstRowAt + 500, true, 0, 500},
      {"all of it", firstRowAt + row.size(), true, 1, row.size()},
      {"the second row's header too", firstRowAt + row.size() + 4, true, 1, row.size()},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    ResultSetReader reader(false);
    HeapBytes in{std::span(stream).first(tc.fed)};
    const ResultSetStep step = reader.Feed(in.Span());
    // Every prefix stops short of the closing EOF, so the reader still needs more.
    ASSERT_EQ(step.status, ResultSetStatus::need_more);
    EXPECT_EQ(step.progress.firstRowArrived, tc.firstRow);
    EXPECT_EQ(step.progress.rows, tc.rows);
    EXPECT_EQ(step.progress.rowBytes, tc.rowBytes);
  }
}

// --- Answers that are refused ------------------------------------------------

struct BadCase {
  std::string name;
  bool deprecateEof;
  Bytes bytes;
  ResultSetState stage;
  std::string says;  // part of the client message
};

// Runs a bad answer through every split and requires an identical failure each time. That means
// the same stage and cause, a message containing says, and the same message and consumed count as
// the split before.
void ExpectFailsAlike(const BadCase& tc, Cause cause) {
  std::optional<std::string> message;
  std::optional<std::size_t> consumed;
  for (const Split& split : Splits()) {
    SCOPED_TRACE(tc.name + ", fed " + split.name);
    ResultSetReader reader(tc.deprecateEof);
    const Outcome o = FeedInPieces(reader, tc.bytes, split.make());
    ASSERT_EQ(o.status, ResultSetStatus::failed);
    const ResultSetFailure& f = reader.Failure();
    EXPECT_EQ(f.stage, tc.stage);
    EXPECT_EQ(f.cause, cause);
    // says is matched as a substring, so each case gives only the telling part of the message.
    EXPECT_NE(f.clientMessage.find(tc.says), std::string::npos) << f.clientMessage;
    // The same verdict at the same byte, whatever the split.
    if (message) {
      EXPECT_EQ(f.clientMessage, *message);
    }
    if (consumed) {
      EXPECT_EQ(o.consumed, *consumed);
    }
    // The first split's verdict becomes the reference for the rest.
    message = f.clientMessage;
    consumed = o.consumed;
    // Failed is final.
    HeapBytes more(FromHex("0100000100"));
    const ResultSetStep after = reader.Feed(more.Span());
    EXPECT_EQ(after.status, ResultSetStatus::failed);
    EXPECT_EQ(after.consumed, 0u);
  }
}

TEST(ResultSetReader, ServerErrorsCarryCodeStateAndMessage) {
  struct Case {
    BadCase bad;
    std::uint16_t code;
    const char* sqlState;
    const char* message;
    std::uint64_t rows;
  };
  const Bytes noTable = ErrPayload(1146, "42S02", "Table 'velmor_db.nope' doesn't exist");
  const Bytes timeout =
      ErrPayload(3024, "HY000", "Query execution was interrupted, maximum statement execution time exceeded");
  const Bytes killed = ErrPayload(1317, "70100", "Query execution was interrupted");
  std::vector<Case> cases;
  for (bool dep : {false, true}) {
    const std::string mode = dep ? ", CLIENT_DEPRECATE_EOF" : ", EOF packets";
    // An ERR where the column count is due fails at column_count with no rows.
    cases.push_back({{"ERR in place of the column count" + mode, dep, Answer().Add(noTable).Get(),
                      ResultSetState::column_count, "refused the query: 1146 (42S02)"},
                     1146,
                     "42S02",
                     "Table 'velmor_db.nope' doesn't exist",
                     0});
    Answer midRows;
    midRows.Add(Lenenc(1)).Add(ColumnDef("x"));
    if (!dep) midRows.Add(Eof());
    // The error comes after two rows, so progress must show 2 rows when it fails.
    midRows.Add(Row({"a"})).Add(Row({"b"})).Add(timeout);
    cases.push_back({{"ERR after two rows (max_execution_time)" + mode, dep, midRows.Get(), ResultSetState::rows,
                      "ended the query with an error: 3024 (HY000)"},
                     3024,
                     "HY000",
                     "Query execution was interrupted, maximum statement execution time exceeded",
                     2});
    Answer inMetadata;
    // Two columns are announced, but an ERR follows the first definition.
    inMetadata.Add(Lenenc(2)).Add(ColumnDef("x")).Add(killed);
    cases.push_back({{"ERR between column definitions (query killed)" + mode, dep, inMetadata.Get(),
                      ResultSetState::column_definitions, "1317 (70100)"},
                     1317,
                     "70100",
                     "Query execution was interrupted",
                     0});
  }
  // The captured answer uses EOF-packet framing, so it runs in that mode only.
  cases.push_back({{"MariaDB 10.11's ERR in place of the column count", false, FromHex(mariadb_answer::kErr1046),
                    ResultSetState::column_count, "refused the query: 1046 (3D000)"},
                   1046,
                   "3D000",
                   "No database selected",
                   0});
  Answer inPlaceOfEof;
  inPlaceOfEof.Add(Lenenc(1)).Add(ColumnDef("x")).Add(killed);
  // Only EOF-packet mode has a metadata EOF to replace, so this case has no CLIENT_DEPRECATE_EOF
  // variant.
  cases.push_back(
      {{"ERR in place of the metadata EOF", false, inPlaceOfEof.Get(), ResultSetState::metadata_eof, "1317 (70100)"},
       1317,
       "70100",
       "Query execution was interrupted",
       0});
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.bad.name);
    // Beyond the split checks, one whole feed must consume the entire ERR packet and expose its
    // code, state and message.
    ExpectFailsAlike(tc.bad, Cause::server_error);
    ResultSetReader reader(tc.bad.deprecateEof);
    HeapBytes in(tc.bad.bytes);
    const ResultSetStep step = reader.Feed(in.Span());
    EXPECT_EQ(step.consumed, tc.bad.bytes.size());
    EXPECT_EQ(step.progress.rows, tc.rows);
    EXPECT_EQ(reader.Failure().serverErrorCode, tc.code);
    EXPECT_EQ(reader.Failure().sqlState, tc.sqlState);
    EXPECT_EQ(reader.Failure().serverMessage, tc.message);
  }
}

std::vector<BadCase> BadCases() {
  std::vector<BadCase> cases;
  // Two columns and their definitions, with the metadata EOF only when dep is false. It is
  // returned as an Answer, so rows added to it continue the sequence ids.
  const auto header = [](bool dep) {
    Answer a;
    a.Add(Lenenc(2)).Add(ColumnDef("a")).Add(ColumnDef("b"));
    if (!dep) a.Add(Eof());
    return a;
  };
  // Overwriting the "def" string's length byte with 0xFB and erasing its three characters turns
  // field 1 into a NULL.
  Bytes defWithNull = ColumnDef("x");
  defWithNull[0] = 0xFB;
  defWithNull.erase(defWithNull.begin() + 1, defWithNull.begin() + 4);
  // Ends with a 0x0a length byte and 10 fixed bytes, two short of ColumnDef's 12.
  Bytes defFixed10 = Concat({LenencString("def"), LenencString(""), LenencString(""), LenencString(""),
                             LenencString("x"), LenencString(""), FromHex("0a 2d00 00000400 fd 0000 1f")});
  Bytes defCut = ColumnDef("x");
  // Dropping 13 bytes removes the 0x0c length byte and all 12 fixed bytes, leaving just the six
  // strings.
  defCut.resize(defCut.size() - 13);
  Bytes defLong = ColumnDef("x");
  defLong.push_back(0);
  // A name of kMaxColumnDefinitionPacket bytes alone puts the packet over that limit.
  const Bytes defHuge = ColumnDef(std::string(kMaxColumnDefinitionPacket, 'n'));

  using S = ResultSetState;
  // AddWithId(0, ...) gives the first packet id 0 where 1 is due.
  cases.push_back({"first packet with sequence id 0", false, Answer().AddWithId(0, Lenenc(1)).Get(), S::column_count,
                   "sequence id 0, expected 1"});
  // header(true) numbers the count and definitions 1 to 3 and the first row 4, so id 9 skips
  // ahead.
  cases.push_back({"a row with a skipped sequence id", true,
                   header(true).Add(Row({"1", "2"})).AddWithId(9, Row({"3", "4"})).Get(), S::rows, "sequence id 9"});
  // fc 00 00 spells 0 with a 2-byte length, and the count is still 0.
  cases.push_back({"column count 0 (0xFC 00 00)", false, Answer().Add(FromHex("fc0000")).Get(), S::column_count,
                   "announced 0 columns"});
  cases.push_back(
      {"column count 4097", false, Answer().Add(Lenenc(4097)).Get(), S::column_count, "announced 4097 columns"});
  // The largest 8-byte value must appear in the message as its full decimal.
  cases.push_back({"column count 2^64-1", false, Answer().Add(FromHex("feffffffffffffffff")).Get(), S::column_count,
                   "announced 18446744073709551615 columns"});
  // 01 is a complete count, so the trailing 00 makes the packet more than a count.
  cases.push_back({"column count with a byte after it", false, Answer().Add(FromHex("0100")).Get(), S::column_count,
                   "is not a column count"});
  cases.push_back({"column count cut inside its 2-byte value", false, Answer().Add(FromHex("fc01")).Get(),
                   S::column_count, "is not a column count"});
  // A 0x00 byte opens an OK packet, but here nothing follows it.
  cases.push_back({"a lone 0x00 (an OK cut short)", false, Answer().Add(FromHex("00")).Get(), S::column_count,
                   "OK packet ends inside"});
  // A 0xFB byte opens a LOCAL INFILE request, which the reader must refuse.
  cases.push_back({"LOCAL INFILE request", false, Answer().Add(Concat({Bytes{0xFB}, Ascii("/etc/passwd")})).Get(),
                   S::column_count, "LOCAL INFILE"});
  cases.push_back({"empty first packet", false, Answer().Add(Bytes{}).Get(), S::column_count, "empty packet"});
  // These are raw bytes, not built with Packet: the header announces 0xFFFFFF bytes with id 1, but
  // only one payload byte follows. The reader must fail without waiting for the announced payload.
  cases.push_back(
      {"first packet announced as 16 MiB - 1", false, FromHex("ffffff01 02"), S::column_count, "over the limit"});
  // ff 01 holds the marker and just one byte of the 2-byte code.
  cases.push_back({"ERR packet cut inside its code", false, Answer().Add(FromHex("ff01")).Get(), S::column_count,
                   "too short to hold an error code"});
  // A message of kMaxResultSetStatusPacket bytes alone pushes the ERR payload over that limit.
  cases.push_back({"ERR packet over the limit", false,
                   Answer().Add(ErrPayload(1105, "HY000", std::string(kMaxResultSetStatusPacket, 'e'))).Get(),
                   S::column_count, "over the limit"});
  cases.push_back({"column definition with a NULL", false, Answer().Add(Lenenc(1)).Add(defWithNull).Get(),
                   S::column_definitions, "has NULL for field 1"});
  cases.push_back({"column definition with 10 fixed bytes", false, Answer().Add(Lenenc(1)).Add(defFixed10).Get(),
                   S::column_definitions, "a length of 10, not 12"});
  cases.push_back({"column definition without its fixed fields", false, Answer().Add(Lenenc(1)).Add(defCut).Get(),
                   S::column_definitions, "ends after 6 of its 7 fields"});
  cases.push_back({"column definition with a byte after its fixed fields", false,
                   Answer().Add(Lenenc(1)).Add(defLong).Get(), S::column_definitions, "goes on after its 7 fields"});
  cases.push_back({"column definition over the limit", false, Answer().Add(Lenenc(1)).Add(defHuge).Get(),
                   S::column_definitions, "over the limit of 8192"});
  // The EOF arrives where the second definition is due.
  cases.push_back({"too few column definitions before the EOF", false,
                   Answer().Add(Lenenc(2)).Add(ColumnDef("a")).Add(Eof()).Get(), S::column_definitions,
                   "column definition 2 of 2"});
  // Under EOF framing, a row packet cannot stand in for the metadata EOF.
  cases.push_back({"a row where the metadata EOF is due", false,
                   Answer().Add(Lenenc(1)).Add(ColumnDef("a")).Add(Row({"1"})).Get(), S::metadata_eof,
                   "where the EOF after the column definitions was due"});
  // A 0xFE packet of 7 bytes here is read as an EOF of the wrong length.
  cases.push_back({"metadata EOF of 7 bytes", false,
                   Answer().Add(Lenenc(1)).Add(ColumnDef("a")).Add(FromHex("fe000002000000")).Get(), S::metadata_eof,
                   "is 7 bytes, not 5"});
  for (bool dep : {false, true}) {
    const std::string mode = dep ? ", CLIENT_DEPRECATE_EOF" : ", EOF packets";
    cases.push_back({"row with one field of two" + mode, dep, header(dep).Add(Row({"1"})).Get(), S::rows,
                     "row 1 ends after 1 of its 2 fields"});
    cases.push_back({"row with three fields of two" + mode, dep,
                     header(dep).Add(Row({"1", "2"})).Add(Row({"1", "2", "3"})).Get(), S::rows,
                     "row 2 goes on after its 2 fields"});
    // Field 2 announces 5 bytes, but only 2 remain in the packet.
    cases.push_back({"field longer than its packet" + mode, dep, header(dep).Add(FromHex("01 31 05 3132")).Get(),
                     S::rows, "runs past the end of its packet"});
    // Field 2's 0xFC length prefix has only one of its two bytes.
    cases.push_back({"field length cut by the end of the packet" + mode, dep,
                     header(dep).Add(FromHex("01 31 fc 01")).Get(), S::rows, "row 1 ends inside field 2"});
    // 0xFF cannot open a field's length.
    cases.push_back({"field starting with 0xFF" + mode, dep, header(dep).Add(FromHex("01 31 ff")).Get(), S::rows,
                     "starts with 0xFF"});
    cases.push_back({"empty row packet" + mode, dep, header(dep).Add(Bytes{}).Get(), S::rows, "empty packet"});
  }
  // Three bytes arrive where the closing EOF needs 5.
  cases.push_back(
      {"closing EOF of 3 bytes", false, header(false).Add(FromHex("fe0000")).Get(), S::rows, "is 3 bytes, not 5"});
  cases.push_back(
      {"closing OK cut short", true, header(true).Add(FromHex("fe0000")).Get(), S::rows, "OK packet ends inside"});
  // Under CLIENT_DEPRECATE_EOF, the 5-byte Eof is read as an OK and found too short.
  cases.push_back({"an EOF packet where CLIENT_DEPRECATE_EOF asks for an OK", true, header(true).Add(Eof()).Get(),
                   S::rows, "OK packet ends inside"});
  // The stray metadata EOF lands in the rows stage, where it is read as the closing OK.
  cases.push_back({"an EOF after the metadata under CLIENT_DEPRECATE_EOF", true,
                   Answer().Add(Lenenc(1)).Add(ColumnDef("a")).Add(Eof()).Add(Row({"1"})).Get(), S::rows,
                   "OK packet ends inside"});
  return cases;
}

TEST(ResultSetReader, RefusesWhatBreaksTheGrammarAtTheSameByteForAnySplit) {
  for (const BadCase& tc : BadCases()) {
    SCOPED_TRACE(tc.name);
    ExpectFailsAlike(tc, Cause::protocol_violation);
  }
}

// --- Rows of 16 MiB and more, without holding them ---------------------------

// Makes the bytes of an answer on the fly, a fixed chunk at a time: packet
// headers and short payloads are given, long payloads are runs of one byte.
class Stream {
 public:
  Stream& Given(std::span<const std::uint8_t> b) {
    // A given part copies its bytes and keeps a fill of 0.
    parts_.push_back({Bytes(b.begin(), b.end()), 0});
    return *this;
  }
  Stream& Header(std::size_t length, std::uint8_t id) {
    return Given(Bytes{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                       static_cast<std::uint8_t>(length >> 16), id});
  }
  Stream& Fill(std::size_t n) {
    // A fill part holds only its length, so large payloads cost no memory; Fill(0) acts like an
    // empty given part.
    parts_.push_back({{}, n});
    return *this;
  }
  // The next at most `max` bytes; empty at the end.
  std::size_t Next(std::uint8_t* out, std::size_t max) {
    std::size_t n = 0;
    while (n < max && part_ < parts_.size()) {
      const Part& p = parts_[part_];
      // A nonzero fill marks a run of 'x' bytes of that length; otherwise the stored bytes are the
      // part.
      const std::size_t size = p.fill ? p.fill : p.bytes.size();
      // Takes as much as fits in out and as remains of the current part, where at_ is the offset
      // inside that part.
      const std::size_t take = std::min(max - n, size - at_);
      if (p.fill) {
        std::memset(out + n, 'x', take);
      } else {
        std::copy_n(p.bytes.begin() + static_cast<std::ptrdiff_t>(at_), take, out + n);
      }
      n += take;
      at_ += take;
      // A finished part moves the cursor to the next one, so a zero-length part is passed over at
      // once.
      if (at_ == size) {
        ++part_;
        at_ = 0;
      }
    }
    // Returns 0 only once every part is spent, which ends Drive's loop.
    return n;
  }

 private:
  struct Part {
    Bytes bytes;
    std::size_t fill;
  };
  std::vector<Part> parts_;
  std::size_t part_ = 0;
  std::size_t at_ = 0;
};

// A socket loop's way: each read fills a 64 KiB buffer, the reader takes it.
Outcome Drive(ResultSetReader& reader, Stream& stream) {
  // One 64 KiB buffer is reused for every read.
  constexpr std::size_t kChunk = 64 * 1024;
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kChunk]);
  Outcome o;
  std::size_t n = 0;
  while ((n = stream.Next(buffer.get(), kChunk)) > 0) {
    const ResultSetStep step = reader.Feed({buffer.get(), n});
    o.status = step.status;
    o.consumed += step.consumed;
    o.progress = step.progress;
    if (step.status != ResultSetStatus::need_more) break;
    // While the reader needs more, it must take the whole chunk, since Drive never hands back a
    // remainder.
    EXPECT_EQ(step.consumed, n);
  }
  return o;
}

TEST(ResultSetReader, RowsOverSeveralFullPacketsAreWalkedWithoutBeingHeld) {
  // 0xFFFFFF is the largest packet payload; a row packet of exactly that length goes on in the
  // next packet.
  constexpr std::size_t kFull = 0xFFFFFF;
  struct Case {
    const char* name;
    std::size_t payload;  // of the one row: its 9-byte field prefix and the value
    std::size_t packets;  // the row's packets, the last one shorter than 0xFFFFFF (maybe empty)
  };
  const Case cases[] = {
      {"a row of 16 MiB - 1 + 100 bytes in two packets", kFull + 100, 2},
      {"a row of exactly 2 x (16 MiB - 1) in two full packets and an empty one", 2 * kFull, 3},
  };
  for (const Case& tc : cases) {
    for (bool dep : {false, true}) {
      SCOPED_TRACE(std::string(tc.name) + (dep ? ", CLIENT_DEPRECATE_EOF" : ", EOF packets"));
      // The field is over 16 MiB, so its length takes the 0xFE prefix: the
      // first packet starts like an EOF or OK and only its length says it
      // is a row.
      Answer head;
      // The count takes id 1 and the definition id 2, plus the metadata EOF at 3 in EOF mode,
      // which is why the row starts at id 3 or 4.
      head.Add(Lenenc(1)).Add(ColumnDef("big"));
      if (!dep) head.Add(Eof());
      const std::uint8_t firstRowId = dep ? 3 : 4;
      Stream s;
      s.Given(head.Get());
      std::size_t left = tc.payload;
      std::uint8_t id = firstRowId;
      for (std::size_t p = 0; p < tc.packets; ++p) {
        // Each packet takes up to kFull of what is left. In the second case the third packet gets
        // 0 bytes and is the empty one that closes the row.
        const std::size_t len = std::min(left, kFull);
        s.Header(len, id++);
        if (p == 0) {
          // payload - 9 exceeds 0xFFFFFF in both cases, so Lenenc writes 0xFE and 8 bytes, filling
          // the 9 bytes that len - 9 leaves room for.
          s.Given(Lenenc(tc.payload - 9));
          s.Fill(len - 9);
        } else {
          s.Fill(len);
        }
        left -= len;
      }
      // The closing EOF or OK takes the id after the row's last packet.
      s.Header(dep ? OkFe().size() : Eof().size(), id).Given(dep ? OkFe() : Eof());
      ResultSetReader reader(dep);
      const Outcome o = Drive(reader, s);
      ASSERT_EQ(o.status, ResultSetStatus::done) << reader.Failure().clientMessage;
      EXPECT_EQ(o.progress.rows, 1u);
      // rowBytes sums the row's payload over all its packets, headers excluded: 0xFFFFFF + 100 in
      // the first case.
      EXPECT_EQ(o.progress.rowBytes, tc.payload);
    }
  }
}

TEST(ResultSetReader, ARowOverFullPacketsIsStillCheckedToItsEnd) {
  constexpr std::size_t kFull = 0xFFFFFF;
  struct Case {
    const char* name;
    std::size_t fieldLength;  // as announced
    std::uint8_t secondId;    // of the row's second packet (4 is right)
    const char* says;
  };
  // The row's payload is kFull + 100 bytes, so the right field length is kFull + 100 - 9. One byte
  // more or less breaks the row at its end.
  const Case cases[] = {
      {"the field announced one byte longer than the row", kFull + 100 - 9 + 1, 4, "row 1 ends inside field 1"},
      {"the field announced one byte shorter than the row", kFull + 100 - 9 - 1, 4, "row 1 goes on after its 1 fields"},
      {"the second packet out of order", kFull + 100 - 9, 5, "sequence id 5, expected 4"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Stream s;
    s.Given(Answer().Add(Lenenc(1)).Add(ColumnDef("big")).Get());
    // CLIENT_DEPRECATE_EOF framing: the count at 1, the definition at 2, and the row's first full
    // packet at 3.
    s.Header(kFull, 3).Given(Lenenc(tc.fieldLength)).Fill(kFull - 9);
    // The 100-byte packet ends the row. No closing packet follows, since each case has failed by
    // then.
    s.Header(100, tc.secondId).Fill(100);
    ResultSetReader reader(true);
    const Outcome o = Drive(reader, s);
    ASSERT_EQ(o.status, ResultSetStatus::failed);
    EXPECT_EQ(reader.Failure().stage, ResultSetState::rows);
    EXPECT_NE(reader.Failure().clientMessage.find(tc.says), std::string::npos) << reader.Failure().clientMessage;
    // A broken row is not counted.
    EXPECT_EQ(o.progress.rows, 0u);
  }
}

// --- COM_QUERY -----------------------------------------------------------------

TEST(ComQuery, IsOnePacketWithSequenceZero) {
  struct Case {
    const char* name;
    std::string query;
    const char* bytes;
  };
  const Case cases[] = {
      {"a query", "SELECT 1", "09000000 03 53454c4543542031"},
      {"an empty one", "", "01000000 03"},
  };
  // The header carries a payload length of 9 (the command byte 0x03 plus 8 characters) and id 0.
  // An empty query still sends the command byte alone.
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // A 0xAA byte already in out shows that BuildComQuery appends after what is there.
    Bytes out = {0xAA};  // appended to what is there
    ASSERT_TRUE(BuildComQuery(tc.query, out));
    EXPECT_EQ(out, Concat({Bytes{0xAA}, FromHex(tc.bytes)}));
  }
}

TEST(ComQuery, TheLongestQueryFillsOnePacketAndOneMoreByteIsRefused) {
  // kMaxFramePayload - 1 characters plus the command byte make a payload of exactly
  // kMaxFramePayload.
  std::string query(kMaxFramePayload - 1, 'q');  // with the command byte: the largest single packet
  Bytes out;
  ASSERT_TRUE(BuildComQuery(query, out));
  // The header's little-endian length fe ff ff, with id 0, is what the test expects for
  // kMaxFramePayload.
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), FromHex("feffff00 03"));
  EXPECT_EQ(out.size(), 4 + kMaxFramePayload);
  query.push_back('q');
  Bytes untouched;
  // One character more is refused, and out is left as it was, here still empty.
  EXPECT_FALSE(BuildComQuery(query, untouched));
  EXPECT_TRUE(untouched.empty());
}

}  // namespace
}  // namespace velmor::db::protocol
