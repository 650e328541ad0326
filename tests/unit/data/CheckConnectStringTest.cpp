/*
 * Checks the connect-string pieces built for the check: the base string with the built-in account,
 * how AppendValue writes a password so that db::ApplyConnectString reads it back unchanged, and
 * the pairs ProxyPairs produces. Values come from a table and from 20000 random strings, and each
 * must read back as itself with the pairs around it intact.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "common/BuildSettings.h"
#include "data/CheckConnectString.h"
#include "dbclient/ConnectString.h"
#include "dbclient/TUniConnection.h"

namespace velmor::Adatok {
namespace {

TEST(CheckConnectString, BaseStringNamesTheBuiltInAccount) {
  const BuildSettings& b = GetBuildSettings();
  db::TUniConnection c;
  c.SetConnectString(BaseConnectString().Reveal());
  EXPECT_EQ(c.ProviderName(), u"MySQL");
  EXPECT_EQ(c.Username(), b.dbUser);
  EXPECT_EQ(c.Password(), b.dbPassword);
  EXPECT_EQ(c.Server(), b.serverHost);
  EXPECT_EQ(c.Database(), b.dbName);
  EXPECT_EQ(c.Port(), b.serverPort);
  EXPECT_FALSE(c.LoginPrompt());
  EXPECT_TRUE(c.ProxyHostName().empty());
  EXPECT_TRUE(BaseConnectString().Reveal().ends_with(u";Login Prompt=False"));
}

// A value as AppendValue writes it, read back through the connect string
// between two of our keys: what the password became, and whether the pair
// after it came through untouched.
struct ReadBack {
  std::optional<Text> password;  // nullopt: the text was rejected
  bool portIntact = false;
};

// The value sits between Port=1 and Database=d, so a value that escaped its quoting would either
// fail the parse or change those pairs, and portIntact shows the latter.
ReadBack ThroughConnectString(TextView value) {
  Secret s(u"Port=1;Password=");
  AppendValue(s, value);
  s.Append(u";Database=d");
  const auto r = db::ApplyConnectString(s.Reveal(), {});
  // A rejected text leaves password nullopt and portIntact false.
  if (r.error) return {};
  return {Text(r.settings.password.Reveal()), r.settings.port == 1 && r.settings.database == u"d"};
}

struct ValueCase {
  const char* name;
  std::u16string value, written;
};

// In this table AppendValue quotes only a value holding a ; or starting with a quote, wrapping it
// in quotes and doubling each quote inside, e.g. "x" becomes """x"""; every other value goes in
// untouched.
const ValueCase kValues[] = {
    {"plain text stays plain", u"Hv4nQe8kTy2Jb", u"Hv4nQe8kTy2Jb"},
    {"empty stays empty", u"", u""},
    {"backslashes are ordinary", u"Zs#9\\tq\\n\\", u"Zs#9\\tq\\n\\"},
    {"a quote inside needs nothing", u"a\"b\"\"c\"", u"a\"b\"\"c\""},
    {"= needs nothing", u"=a==b=", u"=a==b="},
    {"inner blanks need nothing", u"a b\tc", u"a b\tc"},
    {"beyond ASCII", u"Jelsz\u00f3-\u0151\u20ac\U0001F600", u"Jelsz\u00f3-\u0151\u20ac\U0001F600"},
    {"a ; is quoted", u"Zs#9q;x\\tpW=1", u"\"Zs#9q;x\\tpW=1\""},
    {"a ; and our keys after it", u"a;Port=2;Database=x", u"\"a;Port=2;Database=x\""},
    {"a leading quote is quoted, quotes doubled", u"\"x\"", u"\"\"\"x\"\"\""},
    {"a lone quote", u"\"", u"\"\"\"\""},
    {"a ; and quotes", u"a\";\"", u"\"a\"\";\"\"\""},
};

TEST(CheckConnectString, ValuesReadBackExactly) {
  for (const auto& tc : kValues) {
    SCOPED_TRACE(tc.name);
    Secret written;
    AppendValue(written, tc.value);
    EXPECT_EQ(written.Reveal(), tc.written);
    const ReadBack back = ThroughConnectString(tc.value);
    EXPECT_EQ(back.password, tc.value);
    EXPECT_TRUE(back.portIntact);
  }
}

// Random values from the characters that matter to the grammar, with no blank
// at either end (the build refuses those): each must read back as itself.
TEST(CheckConnectString, RandomValuesReadBackExactly) {
  // The alphabet holds a quote, ; and =, a backslash, blanks, control characters, ordinary letters
  // and digits, non-ASCII letters and the two halves of a surrogate pair, which may also be picked
  // alone.
  const std::u16string alphabet = u"\";=\\ \t\x01\x7f" u"aZ9\u00f3\u20ac\xd83d\xde00";
  // A fixed seed makes every run draw the same values, so a failure reproduces.
  std::mt19937 random(20261213);
  std::uniform_int_distribution<std::size_t> length(0, 12);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int round = 0; round < 20000; ++round) {
    // Lengths run from 0 to 12, so the empty value is drawn too.
    Text value(length(random), u'x');
    for (char16_t& c : value) c = alphabet[pick(random)];
    while (!value.empty() && IsBlank(value.front())) value.erase(0, 1);
    while (!value.empty() && IsBlank(value.back())) value.pop_back();
    const ReadBack back = ThroughConnectString(value);
    ASSERT_EQ(back.password, value) << "value " << ToUtf8(value);
    ASSERT_TRUE(back.portIntact) << "value " << ToUtf8(value);
  }
}

struct PairsCase {
  const char* name;
  std::u16string host, port, user, password, want;
};

// ProxyPairs adds a ;Key=value pair only for a non-empty field, in host, port, user, password
// order, and copies each value as typed, with no trimming, quoting or number check.
const PairsCase kPairs[] = {
    {"all empty", u"", u"", u"", u"", u""},
    {"all four in order", u"proxy", u"8080", u"u", u"p",
     u";Proxy Host Name=proxy;Proxy Port=8080;Proxy User Name=u;Proxy Password=p"},
    {"only the password", u"", u"", u"", u"p", u";Proxy Password=p"},
    {"values go in as typed", u" h ", u"abc", u"x;foo", u"\"q\"",
     u";Proxy Host Name= h ;Proxy Port=abc;Proxy User Name=x;foo;Proxy Password=\"q\""},
};

TEST(CheckConnectString, ProxyPairsTable) {
  for (const auto& tc : kPairs) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(ProxyPairs(tc.host, tc.port, tc.user, tc.password).Reveal(), tc.want);
  }
}

}  // namespace
}  // namespace velmor::Adatok
