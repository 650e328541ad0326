// The parsers of what the server sends during login, one table per packet.
#include <gtest/gtest.h>

#include "dbclient/protocol/AuthMoreData.h"
#include "dbclient/protocol/AuthSwitchRequest.h"
#include "dbclient/protocol/ByteReader.h"
#include "dbclient/protocol/Capabilities.h"
#include "dbclient/protocol/ErrPacket.h"
#include "dbclient/protocol/Greeting.h"
#include "dbclient/protocol/OkPacket.h"
#include "tests/unit/protocol/ProtocolTestSupport.h"

namespace velmor::db::protocol {
namespace {

using namespace testing;

// Drops the first four bytes, the packet header of a framed capture, so each parser sees only the
// payload. The input must hold at least four bytes, or the begin() + 4 iterator runs past the end.
Bytes PayloadOf(const char* framedHex) {
  Bytes b = FromHex(framedHex);
  return Bytes(b.begin() + 4, b.end());
}

// Error checks match a fragment of the message rather than the whole text, so the wording around
// the named field can change without breaking the tables.
bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Parses a captured MariaDB greeting and checks each decoded field against the known values of
// that capture.
TEST(Greeting, RealMariaDbGreeting) {
  HeapBytes in(PayloadOf(mariadb::kGreeting));
  Parsed<Greeting> g = ParseGreeting(in.Span());
  ASSERT_TRUE(g) << g.Error();
  EXPECT_EQ(g->protocolVersion, 10);
  EXPECT_EQ(g->serverVersion, "5.5.5-10.11.19-MariaDB-0+deb12u1");
  EXPECT_EQ(g->connectionId, 8u);
  EXPECT_EQ(g->scramble, FromHex(mariadb::kScramble));
  EXPECT_EQ(g->authPluginName, "mysql_native_password");
  EXPECT_NE(g->capabilities & kClientProtocol41, 0u);
  EXPECT_NE(g->capabilities & kClientPluginAuth, 0u);
  EXPECT_EQ(g->capabilities & kClientLongPassword, 0u);  // MariaDB clears CLIENT_MYSQL
  EXPECT_EQ(g->characterSet, 8);
}

// Every proper prefix of a real greeting is refused, and the message names
// the field the packet stops in.
TEST(Greeting, CutAtEveryField) {
  // The payload is parsed once per length from 0 up to its size minus one, so every proper prefix,
  // including the empty one, must be refused.
  const Bytes whole = PayloadOf(mariadb::kGreeting);
  struct Field {
    std::size_t firstCut;  // cuts from here up to the next row's firstCut
    const char* named;
  };
  // Offsets in the MariaDB greeting: version string is 32 bytes + NUL.
  const Field fields[] = {
      {0, "protocol version"}, {1, "server version"},     {34, "connection id"},
      {38, "scramble"},        {46, "filler"},            {47, "capability flags"},
      {49, "character set"},   {50, "status flags"},      {52, "upper capability"},
      {54, "scramble length"}, {55, "reserved"},          {65, "scramble runs past"},
      {78, "plugin name"},
  };
  // Index into fields of the row the current cut falls in; it only moves forward because cut only
  // grows.
  std::size_t row = 0;
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    while (row + 1 < std::size(fields) && fields[row + 1].firstCut <= cut) ++row;
    SCOPED_TRACE("cut at " + std::to_string(cut) + ", inside " + fields[row].named);
    HeapBytes in{std::span(whole).first(cut)};
    Parsed<Greeting> g = ParseGreeting(in.Span());
    // ASSERT stops the test at the first prefix the parser wrongly accepts, instead of reporting
    // every later cut as well.
    ASSERT_FALSE(g);
    EXPECT_TRUE(Contains(g.Error(), fields[row].named)) << g.Error();
  }
}

TEST(Greeting, MalformedFields) {
  GreetingFields base;
  // Each case copies base and alters one field in the copy, so base stays the reference and every
  // payload differs from a good greeting in a single way.
  auto with = [&](auto change) {
    GreetingFields f = base;
    change(f);
    return GreetingPayload(f);
  };
  // A good greeting with one trailing byte added, which must be reported as unexpected bytes.
  Bytes extra = GreetingPayload(base);
  extra.push_back('x');
  // Removing the final byte drops the terminator of the plugin name, which is the last field of
  // the payload.
  Bytes noPluginNul = GreetingPayload(base);
  noPluginNul.pop_back();
  struct Case {
    const char* name;
    Bytes payload;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"protocol 9", with([](GreetingFields& f) { f.protocolVersion = 9; }), "protocol version 9"},
      {"protocol 11", with([](GreetingFields& f) { f.protocolVersion = 11; }), "protocol version 11"},
      {"byte after the plugin name", extra, "unexpected bytes"},
      {"plugin name without NUL", noPluginNul, "not NUL-terminated"},
      {"scramble length 255, far past the end", with([](GreetingFields& f) { f.scrambleLengthField = 255; }),
       "runs past the end"},
      {"scramble length 0 still means 13 bytes", with([](GreetingFields& f) { f.scrambleLengthField = 0; }),
       nullptr},
      {"without CLIENT_PLUGIN_AUTH the name is not there",
       with([](GreetingFields& f) { f.capabilities &= ~kClientPluginAuth; }), nullptr},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    HeapBytes in(tc.payload);
    Parsed<Greeting> g = ParseGreeting(in.Span());
    // In accepted cases the scramble must still equal base.scramble. This shows that a length
    // field of 0 yields the full scramble, and that clearing CLIENT_PLUGIN_AUTH only removes the
    // plugin name.
    if (tc.error == nullptr) {
      ASSERT_TRUE(g) << g.Error();
      EXPECT_EQ(g->scramble, base.scramble);
    } else {
      ASSERT_FALSE(g);
      EXPECT_TRUE(Contains(g.Error(), tc.error)) << g.Error();
    }
  }
}

TEST(ErrPacket, WithAndWithoutSqlState) {
  struct Case {
    const char* name;
    Bytes payload;
    const char* error;
    std::uint16_t code;
    const char* state;
    const char* message;
  };
  // The code is two little-endian bytes after 0xFF: "ff1004" gives 0x0410 = 1040. A state is one
  // marker byte followed by five characters, so "ff1504" plus six bytes gives 1045 with state
  // "28000". "state cut short" stops after two of the five characters.
  const Case cases[] = {
      {"real 1045", PayloadOf(mariadb::kErr1045), nullptr, 1045, "28000",
       "Access denied for user 'velmor'@'localhost' (using password: YES)"},
      {"real 1040 after login", PayloadOf(mariadb::kErr1040), nullptr, 1040, "08004", "Too many connections"},
      {"1040 in place of a greeting, no state", ErrPayload(1040, "", "Too many connections"), nullptr, 1040, "",
       "Too many connections"},
      {"code only", FromHex("ff1004"), nullptr, 1040, "", ""},
      {"state, empty text", FromHex("ff1504233238303030"), nullptr, 1045, "28000", ""},
      {"header only", FromHex("ff"), "too short", 0, "", ""},
      {"half a code", FromHex("ff15"), "too short", 0, "", ""},
      {"state cut short", FromHex("ff1504233238"), "SQL state", 0, "", ""},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    HeapBytes in(tc.payload);
    Parsed<ErrPacket> e = ParseErrPacket(in.Span());
    if (tc.error != nullptr) {
      ASSERT_FALSE(e);
      EXPECT_TRUE(Contains(e.Error(), tc.error)) << e.Error();
      // Failing cases have no fields to compare, so the loop moves to the next case.
      continue;
    }
    ASSERT_TRUE(e) << e.Error();
    EXPECT_EQ(e->code, tc.code);
    EXPECT_EQ(e->sqlState, tc.state);
    EXPECT_EQ(e->message, tc.message);
  }
}

TEST(OkPacket, LengthEncodedFieldsAreBoundsChecked) {
  struct Case {
    const char* name;
    const char* hex;
    const char* error;
    std::uint64_t affectedRows;
  };
  // Rows and insert id are length-encoded. 0xFC takes two following bytes, 0xFD three and 0xFE
  // eight, all little-endian, so "fc3412" is 0x1234. 0xFB and 0xFF are not numbers. "minimal" is
  // header, rows 0, id 0, two status bytes and two warning bytes, seven in all. Each shorter form
  // names the field it stops in.
  const Case cases[] = {
      {"real MariaDB login OK", "00000002400000000c010a0976656c6d6f725f6462", nullptr, 0},
      {"minimal", "00000002000000", nullptr, 0},
      {"two-byte row count", "00fc3412000200000000", nullptr, 0x1234},
      {"eight-byte row count", "00fe0807060504030201000200000000", nullptr, 0x0102030405060708},
      {"two-byte count past the end", "00fc34", "affected rows", 0},
      {"three-byte count past the end", "00fd0102", "affected rows", 0},
      {"eight-byte count past the end", "00fe01020304050607", "affected rows", 0},
      {"NULL marker is no number", "00fb000200000000", "affected rows", 0},
      {"0xFF is no number", "00ff000200000000", "affected rows", 0},
      {"insert id past the end", "0000fd0101", "last insert id", 0},
      {"status cut", "00000002", "status flags", 0},
      {"warnings cut", "0000000200", "warning count", 0},
      {"header only", "00", "affected rows", 0},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    HeapBytes in(FromHex(tc.hex));
    Parsed<OkPacket> ok = ParseOkPacket(in.Span());
    if (tc.error != nullptr) {
      ASSERT_FALSE(ok);
      EXPECT_TRUE(Contains(ok.Error(), tc.error)) << ok.Error();
    } else {
      ASSERT_TRUE(ok) << ok.Error();
      EXPECT_EQ(ok->affectedRows, tc.affectedRows);
    }
  }
}

TEST(AuthSwitchRequest, Forms) {
  struct Case {
    const char* name;
    Bytes payload;
    const char* error;
    const char* plugin;
    std::size_t dataSize;
    bool old;
  };
  // A payload that is a lone 0xFE carries no name, yet it is reported as mysql_old_password with
  // oldPassword set. A name without its NUL is refused.
  const Case cases[] = {
      {"real switch to client_ed25519", PayloadOf(mariadb::kSwitchEd25519), nullptr, "client_ed25519", 32, false},
      {"real switch to dialog", PayloadOf(mariadb::kSwitchDialog), nullptr, "dialog", 0, false},
      {"native with NUL-terminated scramble", SwitchPayload("mysql_native_password", Bytes(20, 0x41)), nullptr,
       "mysql_native_password", 20, false},
      {"lone 0xFE is the old-password request", FromHex("fe"), nullptr, "mysql_old_password", 0, true},
      {"plugin name without NUL", Concat({FromHex("fe"), Ascii("mysql_native_password")}), "not NUL-terminated", "",
       0, false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    HeapBytes in(tc.payload);
    Parsed<AuthSwitchRequest> r = ParseAuthSwitchRequest(in.Span());
    if (tc.error != nullptr) {
      ASSERT_FALSE(r);
      EXPECT_TRUE(Contains(r.Error(), tc.error)) << r.Error();
      continue;
    }
    ASSERT_TRUE(r) << r.Error();
    EXPECT_EQ(r->pluginName, tc.plugin);
    EXPECT_EQ(r->data.size(), tc.dataSize);
    EXPECT_EQ(r->oldPassword, tc.old);
  }
}

// The bytes after the 0x01 header are the data. A header with nothing after it is refused.
TEST(AuthMoreData, CarriesItsDataAndNeedsSome) {
  HeapBytes fast(FromHex("0103"));
  Parsed<AuthMoreData> m = ParseAuthMoreData(fast.Span());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->data, FromHex("03"));
  HeapBytes bare(FromHex("01"));
  EXPECT_FALSE(ParseAuthMoreData(bare.Span()));
}

TEST(ByteReader, LengthEncodedIntegers) {
  struct Case {
    const char* hex;
    bool ok;
    std::uint64_t value;
    std::size_t left;
  };
  // Each case gives the value read and the bytes left over. "0aff" reads 10 and leaves one byte.
  // The failing cases are an empty input, a prefix with too few bytes after it, and the 0xFB and
  // 0xFF markers. In each of these the whole input remains.
  const Case cases[] = {
      {"fa", true, 250, 0},         {"fc0001", true, 256, 0},           {"fd010203", true, 0x030201, 0},
      {"fe0100000000000080", true, 0x8000000000000001, 0},              {"0aff", true, 10, 1},
      {"", false, 0, 0},            {"fc00", false, 0, 2},              {"fd0102", false, 0, 3},
      {"fe01020304050607", false, 0, 8}, {"fb", false, 0, 1},           {"ff", false, 0, 1},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.hex);
    HeapBytes in(FromHex(tc.hex));
    ByteReader r(in.Span());
    // v is only compared when the read succeeds, so its value after a failed read is not checked.
    std::uint64_t v = 0;
    EXPECT_EQ(r.LengthEncoded(v), tc.ok);
    if (tc.ok) {
      EXPECT_EQ(v, tc.value);
    }
    EXPECT_EQ(r.Remaining(), tc.left);  // a failed read consumes nothing
  }
}

}  // namespace
}  // namespace velmor::db::protocol
