// The connect string as the check assigns it: grammar, the four messages, the
// order in which faults are found, and that a rejected text changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Exception.h"
#include "dbclient/TUniConnection.h"
#include "tests/unit/dbclient/SettingsDump.h"

namespace velmor::db {
namespace {

using testing::Dump;

// Assigns `text` to `c`; the message of the exception raised, or nullopt.
std::optional<Text> Assign(TUniConnection& c, TextView text) {
  // Only Exception is caught, so any other exception escapes the helper and fails the test.
  try {
    c.SetConnectString(text);
  } catch (const Exception& e) {
    return e.Message();
  }
  return std::nullopt;
}

// One string per outcome lets EXPECT_EQ show the full message, or that the text was accepted, when
// two outcomes differ.
std::string Show(const std::optional<Text>& message) {
  return message ? "rejected: " + ToUtf8(*message) : std::string("accepted");
}

// ---------------------------------------------------------------------------
// Accepted texts and the settings they give on a fresh connection.

struct GrammarCase {
  const char* name;
  const char16_t* text;
  void (*want)(ConnectionSettings&);  // changes from a fresh connection's settings
};

// Each text is assigned to a fresh connection; want edits default settings, so a field the text
// should leave alone but changes shows up in the Dump comparison.
const GrammarCase kGrammar[] = {
    {"the check's base string",
     u"Provider Name=MySQL;User ID=zideroraz;Password=Hv4nQe8kTy2Jb;Data Source=db.example.test;"
     u"Database=zideroraz_db;Port=3306;Login Prompt=False",
     [](ConnectionSettings& s) {
       // Data Source fills server and User ID fills username; the other keys fill the field that
       // bears their name.
       s.providerName = u"MySQL";
       s.server = u"db.example.test";
       s.port = 3306;
       s.database = u"zideroraz_db";
       s.username = u"zideroraz";
       s.password = u"Hv4nQe8kTy2Jb";
       s.loginPrompt = false;
     }},
    {"base string with all four proxy pairs",
     u"Provider Name=MySQL;Data Source=db.example.test;Port=3306;Login Prompt=False;"
     u"Proxy Host Name=proxy.local;Proxy Port=8080;Proxy User Name=joe;Proxy Password=p w",
     [](ConnectionSettings& s) {
       s.providerName = u"MySQL";
       s.server = u"db.example.test";
       s.port = 3306;
       s.loginPrompt = false;
       // The four proxy keys fill the nested proxy settings, and the blank inside "p w" is kept.
       s.proxy.hostName = u"proxy.local";
       s.proxy.port = 8080;
       s.proxy.userName = u"joe";
       s.proxy.password = u"p w";
     }},
    {"empty text keeps every default", u"", [](ConnectionSettings&) {}},
    {"blanks and control characters only", u" \t\r\n\x01\x1f ", [](ConnectionSettings&) {}},
    {"separators only", u";;;", [](ConnectionSettings&) {}},
    {"empty pairs anywhere are skipped", u";;Port=1;;;Database=d;;",
     [](ConnectionSettings& s) {
       // Empty pairs at the start, between separators and at the end are all skipped.
       s.port = 1;
       s.database = u"d";
     }},
    {"blanks around the text, keys and values", u"\t Port \t= \r\n 12 \x1f; Database =  d b  \r\n",
     [](ConnectionSettings& s) {
       // Blanks and control characters around the whole text, a key and a value are trimmed, but
       // the blank inside "d b" stays.
       s.port = 12;
       s.database = u"d b";
     }},
    {"keys ignore ASCII letter case",
     u"pROVIDER nAME=MySQL;user id=u;DATA SOURCE=h;proxy host name=p;LOGIN PROMPT=false",
     [](ConnectionSettings& s) {
       // Keys match in any letter case while values keep theirs; the truth value false is itself
       // read in any case.
       s.providerName = u"MySQL";
       s.server = u"h";
       s.username = u"u";
       s.loginPrompt = false;
       s.proxy.hostName = u"p";
     }},
    {"an = inside a value is part of it", u"Password=a=b=;Database==x",
     [](ConnectionSettings& s) {
       // Only the first = splits a pair, so each later = belongs to the value.
       s.database = u"=x";
       s.password = u"a=b=";
     }},
    {"a pair without = takes the following pair as its value", u"User ID;Port=1",
     [](ConnectionSettings& s) { s.username = u"Port=1"; }},
    {"a pair without = at the end has an empty value", u"Port=5;User ID",
     [](ConnectionSettings& s) { s.port = 5; }},
    {"an empty following pair is the value, and is not skipped first", u"Database;;Port=7",
     [](ConnectionSettings& s) { s.port = 7; }},
    {"a blank following pair is the value", u"Database; ;Port=7", [](ConnectionSettings& s) { s.port = 7; }},
    {"a key-only pair's value is trimmed and unquoted", u"Database; \"d\" ;Port=7",
     [](ConnectionSettings& s) {
       // The key-only Database takes the next pair,  "d" , as its value, trimmed then unquoted;
       // only that one pair is consumed, so Port=7 still stands alone.
       s.port = 7;
       s.database = u"d";
     }},
    {"a value wholly in quotes loses them and is trimmed again",
     u"Password=\" s e \";Database=\"\";User ID=  \"u\"  ",
     [](ConnectionSettings& s) {
       // Quotes come off before the second trim, so " s e " gives s e, and a pair of empty quotes
       // gives an empty value.
       s.database = u"";
       s.username = u"u";
       s.password = u"s e";
     }},
    {"quotes are removed once", u"Database=\"\"x\"\"", [](ConnectionSettings& s) { s.database = u"\"x\""; }},
    {"quotes not around the whole value stay", u"Data Source=\"a\"b;User ID=\";Password=a\"b\"",
     [](ConnectionSettings& s) {
       // None of these values is wholly enclosed by a quote at each end, so every quote stays as
       // typed, even a lone one.
       s.server = u"\"a\"b";
       s.username = u"\"";
       s.password = u"a\"b\"";
     }},
    // A value that opens with a quote runs to its closing quote.
    {"a ; inside quotes is part of the value", u"Password=\"a;b\";Port=1",
     [](ConnectionSettings& s) {
       s.password = u"a;b";
       s.port = 1;
     }},
    {"keys and = inside quotes are part of the value", u"Database= \"x;Port=2;User ID=\";Port=1",
     [](ConnectionSettings& s) {
       // Once a value opens with a quote, ; and = up to the closing quote belong to it: Port=2 and
       // User ID= never become pairs, while Port=1 after the close does.
       s.database = u"x;Port=2;User ID=";
       s.port = 1;
     }},
    {"\"\" inside quotes is one quote", u"Password=\"a\"\"b;\"\"\";Database=\"\"\"\";Port=1",
     [](ConnectionSettings& s) {
       // Inside quotes a doubled quote stands for one and does not close, so a""b;"" becomes a"b;"
       // and """" becomes a single quote.
       s.password = u"a\"b;\"";
       s.database = u"\"";
       s.port = 1;
     }},
    {"blanks may follow the closing quote", u"Password=\"a;b\" \t\x01 ;Port=1",
     [](ConnectionSettings& s) {
       // Blanks and control characters after the closing quote are trimmed away, so the value
       // still ends at the following ;.
       s.password = u"a;b";
       s.port = 1;
     }},
    {"quoted content is trimmed", u"Password=\"  a;b \t\";Port=1",
     [](ConnectionSettings& s) {
       // The content between the quotes is trimmed as well, while its ; is kept.
       s.password = u"a;b";
       s.port = 1;
     }},
    {"a quoted value may end the text", u"Port=1;Proxy Password=\"se;cret\"",
     [](ConnectionSettings& s) {
       s.port = 1;
       s.proxy.password = u"se;cret";
     }},
    {"a backslash is an ordinary character", u"Password=\"a\\;\\\";Database=c:\\t\\n",
     [](ConnectionSettings& s) {
       // A backslash escapes nothing: \; stays two characters, and \" before the close is a
       // backslash followed by the closing quote.
       s.password = u"a\\;\\";
       s.database = u"c:\\t\\n";
     }},
    {"text after the closing quote: read as a plain value", u"Data Source=\"a\" \"b\";Database=\"a\"b;Port=1",
     [](ConnectionSettings& s) {
       // With text after the closing quote the value is read up to the next ; and loses its outer
       // quotes only if it starts and ends with one: "a" "b" gives a" "b, while "a"b keeps both
       // quotes.
       s.server = u"a\" \"b";
       s.database = u"\"a\"b";
       s.port = 1;
     }},
    {"an unclosed quote does not protect a ;", u"Database=\"d;User ID=u",
     [](ConnectionSettings& s) {
       // Without a closing quote the ; ends the value as usual, the lone leading quote stays, and
       // User ID=u is read as its own pair.
       s.database = u"\"d";
       s.username = u"u";
     }},
    {"a doubled quote does not close", u"Database=\"a\"\";Port=1",
     [](ConnectionSettings& s) {
       // The "" after a counts as one quote inside the value rather than as the close, giving a",
       // and Port=1 is still read as its own pair.
       s.database = u"a\"";
       s.port = 1;
     }},
    {"a value of blanks only is empty", u"Proxy Host Name=   ;Proxy Port=1",
     [](ConnectionSettings& s) { s.proxy.port = 1; }},
    {"texts beyond ASCII are kept", u"Password=jelsz\u00f3\u20ac\U0001F600;Proxy User Name=\u00d6d\u00f6n",
     [](ConnectionSettings& s) {
       // Characters outside ASCII, a surrogate pair among them, pass through values unchanged.
       s.password = u"jelsz\u00f3\u20ac\U0001F600";
       s.proxy.userName = u"\u00d6d\u00f6n";
     }},
    {"Provider Name applies whatever its place", u"Port=1;Provider Name=Access",
     [](ConnectionSettings& s) {
       // Provider Name takes effect even when it comes after other pairs.
       s.providerName = u"Access";
       s.port = 1;
     }},
};

TEST(ConnectStringGrammar, GivesTheSettings) {
  for (const GrammarCase& tc : kGrammar) {
    SCOPED_TRACE(tc.name);
    // A fresh connection per case keeps one case's settings out of the next.
    TUniConnection c;
    const auto message = Assign(c, tc.text);
    ASSERT_FALSE(message) << Show(message);
    ConnectionSettings want;
    tc.want(want);
    EXPECT_EQ(Dump(c.Settings()), Dump(want));
  }
}

// ---------------------------------------------------------------------------
// Whole numbers and truth values, through the keys that take them.

struct NumberCase {
  const char16_t* value;
  std::int32_t want;
};

// Decimal with an optional sign and leading zeros, or hex after $, x, X, 0x or 0X, over the full
// signed 32-bit range; a quoted value is unquoted first. The minimum is written -2147483647 - 1
// because 2147483648 alone does not fit an int.
const NumberCase kNumbers[] = {
    {u"0", 0},
    {u"3306", 3306},
    {u"+3306", 3306},
    {u"-1", -1},
    {u"-0", 0},
    {u"0003306", 3306},
    {u"2147483647", 2147483647},
    {u"-2147483648", -2147483647 - 1},
    {u"$ffff", 65535},
    {u"$7FFFFFFF", 2147483647},
    {u"$0", 0},
    {u"x1F", 31},
    {u"X1f", 31},
    {u"0x1F", 31},
    {u"0X00bD", 189},
    {u"\"8080\"", 8080},
};

TEST(ConnectStringNumbers, WholeNumbers) {
  for (const NumberCase& tc : kNumbers) {
    SCOPED_TRACE(ToUtf8(tc.value));
    TUniConnection c;
    // Both keys that take whole numbers get the same value in one text, so both must read it the
    // same way.
    const auto message = Assign(c, Text(u"Port=") + tc.value + u";Proxy Port=" + tc.value);
    ASSERT_FALSE(message) << Show(message);
    EXPECT_EQ(c.Port(), tc.want);
    EXPECT_EQ(c.ProxyPort(), tc.want);
  }
}

// Each value, after trimming and quote removal, as the message shows it.
const char16_t* const kNotNumbers[] = {
    u"",
    u"abc",
    u"1 2",
    u"12a",
    u"12.0",
    u"1e3",
    u"$",
    u"x",
    u"0x",
    u"+",
    u"-",
    u"$-1",
    u"-$1",
    u"+0x1",
    u"0x-1",
    u"00x1",
    u"$ 1",
    u"$g",
    u"2147483648",
    u"-2147483649",
    u"$80000000",
    u"0x100000000",
    u"99999999999999999999",
    u"\uff11\uff12",  // fullwidth digits
    u"\u0663",        // Arabic-Indic three
};

// The key typed as proxy PORT is shown in its own spelling, Proxy Port, with the value as typed; a
// sign can neither precede nor follow a hex prefix, hex stops at $7FFFFFFF, and only ASCII digits
// count.
TEST(ConnectStringNumbers, NotWholeNumbers) {
  for (const char16_t* value : kNotNumbers) {
    SCOPED_TRACE(ToUtf8(value));
    TUniConnection c;
    const auto message = Assign(c, Text(u"proxy PORT=") + value);
    EXPECT_EQ(Show(message), Show(Text(u"Invalid connection parameter value:\r\nProxy Port=") + value +
                                  u"\r\n'" + value + u"' is not a valid integer value"));
  }
}

struct TruthCase {
  const char16_t* value;
  bool want;
};

// Besides True and False in any letter case, whole numbers are read as truth values: zero is false
// and any other number, -1 included, is true, in hex too.
const TruthCase kTruths[] = {
    {u"True", true}, {u"FALSE", false}, {u"tRuE", true}, {u"false", false},
    {u"0", false},   {u"1", true},      {u"-1", true},   {u"$0", false},
};

TEST(ConnectStringTruth, LoginPromptValues) {
  for (const TruthCase& tc : kTruths) {
    SCOPED_TRACE(ToUtf8(tc.value));
    TUniConnection c;
    // Starting from the opposite value means each case proves the assignment changed the setting.
    c.SetLoginPrompt(!tc.want);
    const auto message = Assign(c, Text(u"Login Prompt=") + tc.value);
    ASSERT_FALSE(message) << Show(message);
    EXPECT_EQ(c.LoginPrompt(), tc.want);
  }
  // Abbreviations, other words, trailing text and an empty value are refused, and the message
  // spells the key Login Prompt whatever case was typed.
  for (const char16_t* bad : {u"", u"yes", u"T", u"on", u"truex", u"True False"}) {
    SCOPED_TRACE(ToUtf8(bad));
    TUniConnection c;
    EXPECT_EQ(Show(Assign(c, Text(u"login prompt=") + bad)),
              Show(Text(u"Invalid connection parameter value:\r\nLogin Prompt=") + bad + u"\r\n'" + bad +
                   u"' is not a valid boolean value"));
  }
}

// ---------------------------------------------------------------------------
// Rejected texts: each message, exactly, and which fault wins.

struct FaultCase {
  const char* name;
  const char16_t* text;
  const char16_t* message;
};

// Name faults show the key as typed, trimmed, and a repeat shows its second spelling; value faults
// show the key in its own spelling and the value after trimming and quote removal. A pair that
// follows Password or Proxy Password and is no known key is shown as ***, until a known key ends
// that run.
const FaultCase kFaults[] = {
    // "Connection parameter name missing"
    {"key empty before =", u"=x", u"Connection parameter name missing"},
    {"key blank before =", u"Port=1; \t=2", u"Connection parameter name missing"},
    {"a lone = at the end", u"Port=1;=", u"Connection parameter name missing"},
    {"a blank pair is not an empty one", u"Port=1; ;Database=d", u"Connection parameter name missing"},
    {"whole-text trim leaves only =", u"\t=\t", u"Connection parameter name missing"},

    // "Connection parameter cannot be added twice: %s"
    {"repeat in another case, second spelling shown", u"Port=1;port=2",
     u"Connection parameter cannot be added twice: port"},
    {"repeat shown trimmed", u"Database=a;Port=1; DATABASE =b",
     u"Connection parameter cannot be added twice: DATABASE"},
    {"unknown keys repeat too", u"foo=1;FOO=2", u"Connection parameter cannot be added twice: FOO"},
    {"a key-only pair repeats", u"Port=1;Database=d;Port",
     u"Connection parameter cannot be added twice: Port"},

    // "Invalid connection parameter value:" CR LF key=value CR LF "'%s' is not a valid integer value"
    {"a port the user typed as abc", u"Data Source=h;Proxy Host Name=p;Proxy Port=abc",
     u"Invalid connection parameter value:\r\nProxy Port=abc\r\n'abc' is not a valid integer value"},
    {"key spelled as ours, value after quote removal", u"pORt=\" 12a \"",
     u"Invalid connection parameter value:\r\nPort=12a\r\n'12a' is not a valid integer value"},
    {"a port of blanks only", u"Data Source=h;Proxy Port=   ",
     u"Invalid connection parameter value:\r\nProxy Port=\r\n'' is not a valid integer value"},
    {"a key-only port takes the next pair", u"Port;Database=d",
     u"Invalid connection parameter value:\r\nPort=Database=d\r\n'Database=d' is not a valid integer value"},
    {"key-only Port followed by Port is one Port", u"Port;Port",
     u"Invalid connection parameter value:\r\nPort=Port\r\n'Port' is not a valid integer value"},

    // "Connection parameter name is unknown: %s"
    {"unknown key", u"foo=1", u"Connection parameter name is unknown: foo"},
    {"; and foo typed after a host", u"Data Source=h;Proxy Host Name=proxy;foo",
     u"Connection parameter name is unknown: foo"},
    {"Server is not one of ours", u"Provider Name=MySQL;Server=x",
     u"Connection parameter name is unknown: Server"},
    {"inner blanks must match", u"ProviderName=MySQL", u"Connection parameter name is unknown: ProviderName"},
    {"two inner blanks", u"Provider  Name=x", u"Connection parameter name is unknown: Provider  Name"},
    {"a tab is not a blank inside a key", u"Provider\tName=x",
     u"Connection parameter name is unknown: Provider\tName"},
    {"unknown key shown trimmed, as written", u"  FoO  =1", u"Connection parameter name is unknown: FoO"},
    {"case folding is ASCII only", u"P\u00c1SSWORD=x",
     u"Connection parameter name is unknown: P\u00c1SSWORD"},
    {"Pooling is no connect-string key", u"Pooling=True", u"Connection parameter name is unknown: Pooling"},

    // A ";" in a password must not put the rest of it on the screen.
    {"tail of a proxy password", u"Data Source=h;Proxy Password=se;cret",
     u"Connection parameter name is unknown: ***"},
    {"tail of the password with an =", u"Password=a;b=c;Port=1",
     u"Connection parameter name is unknown: ***"},
    {"repeated tail of a password", u"Proxy Password=a;b;c;b",
     u"Connection parameter cannot be added twice: ***"},
    {"one of our keys ends the tail", u"Proxy Password=a;Proxy Host Name=h;foo",
     u"Connection parameter name is unknown: foo"},
    {"a user name is no secret", u"Proxy User Name=a;b", u"Connection parameter name is unknown: b"},

    // Quotes open a quoted value only after an "=".
    {"a key-only pair's value ends at its ;", u"Database;\"a;b\"", u"Connection parameter name is unknown: b\""},
    {"text after the closing quote ends at the ;", u"Port=1;User ID=\"a;b\"c",
     u"Connection parameter name is unknown: b\"c"},
};

// The whole message must match, CR LF line breaks included, and a text that should fail but is
// accepted shows as "accepted".
TEST(ConnectStringFaults, Messages) {
  for (const FaultCase& tc : kFaults) {
    SCOPED_TRACE(tc.name);
    TUniConnection c;
    EXPECT_EQ(Show(Assign(c, tc.text)), Show(Text(tc.message)));
  }
}

// While the text is split, a missing name or a repeat is reported where it first occurs; only then
// are values checked from the left, and an unknown key is reported only when no value is bad.
const FaultCase kOrder[] = {
    {"splitting: repeat before a later missing key", u"Port=1;Port=2;=3",
     u"Connection parameter cannot be added twice: Port"},
    {"splitting: missing key before a later repeat", u"=3;Port=1;Port=2",
     u"Connection parameter name missing"},
    {"missing key beats an earlier bad value", u"Port=abc;=1", u"Connection parameter name missing"},
    {"repeat beats an earlier bad value", u"Port=abc;Port=1",
     u"Connection parameter cannot be added twice: Port"},
    {"repeat of unknown keys beats unknown", u"foo=1;foo=2",
     u"Connection parameter cannot be added twice: foo"},
    {"bad value beats an earlier unknown key", u"foo=1;Port=abc",
     u"Invalid connection parameter value:\r\nPort=abc\r\n'abc' is not a valid integer value"},
    {"first bad value from the left", u"Proxy Port=x;Port=y",
     u"Invalid connection parameter value:\r\nProxy Port=x\r\n'x' is not a valid integer value"},
    {"bad truth value before a bad number", u"Login Prompt=maybe;Port=x",
     u"Invalid connection parameter value:\r\nLogin Prompt=maybe\r\n'maybe' is not a valid boolean value"},
    {"first unknown key from the left", u"foo=1;Port=2;bar=3", u"Connection parameter name is unknown: foo"},
};

TEST(ConnectStringFaults, FirstFaultInOrder) {
  for (const FaultCase& tc : kOrder) {
    SCOPED_TRACE(tc.name);
    TUniConnection c;
    EXPECT_EQ(Show(Assign(c, tc.text)), Show(Text(tc.message)));
  }
}

// ---------------------------------------------------------------------------
// All or nothing, and what an accepted text resets.

class AssignedConnection : public ::testing::Test {
 protected:
  // Sets every general and proxy setting, turns pooling on, and keeps the Dump to compare against.
  void SetUp() override {
    ASSERT_FALSE(Assign(c_,
                        u"Provider Name=MySQL;User ID=old;Password=oldpw;Data Source=old.host;Database=olddb;"
                        u"Port=3306;Login Prompt=False;Proxy Host Name=proxy;Proxy Port=8080;"
                        u"Proxy User Name=pu;Proxy Password=ppw"));
    // Pooling is no connect-string key, so it is set directly; an accepted text still resets it.
    c_.SetPooling(true);
    before_ = Dump(c_.Settings());
  }
  TUniConnection c_;
  std::string before_;
};

// An unchanged Dump after each text shows that a rejected text leaves no trace, its earlier good
// pairs included.
TEST_F(AssignedConnection, RejectedTextChangesNothing) {
  // Each applies some good pairs before its fault is found.
  const char16_t* const rejected[] = {
      u"Database=new;User ID=new;=x",
      u"Database=new;Port=1;Port=2",
      u"Provider Name=Access;Database=new;Port=1;Proxy Host Name=new;Proxy Port=abc",
      u"Password=new;Proxy Password=new;Login Prompt=True;foo=1",
      u"Proxy Password=new;Login Prompt=maybe",
  };
  for (const char16_t* text : rejected) {
    SCOPED_TRACE(ToUtf8(text));
    // Assign returns a message only when the text is rejected.
    EXPECT_TRUE(Assign(c_, text));
    EXPECT_EQ(Dump(c_.Settings()), before_);
  }
}

// After Port=7 everything equals a default connection with that port and SetUp's four proxy
// values, so pooling and every other general setting were reset while the proxy ones survived.
TEST_F(AssignedConnection, AcceptedTextResetsGeneralSettingsOnly) {
  ASSERT_FALSE(Assign(c_, u"Port=7"));
  ConnectionSettings want;
  want.port = 7;
  want.proxy.hostName = u"proxy";
  want.proxy.port = 8080;
  want.proxy.userName = u"pu";
  want.proxy.password = u"ppw";
  EXPECT_EQ(Dump(c_.Settings()), Dump(want));
}

// Even an empty text is accepted and resets: provider and password empty, login prompt back to
// true, pooling off, proxy password kept.
TEST_F(AssignedConnection, EmptyTextResetsGeneralSettings) {
  ASSERT_FALSE(Assign(c_, u""));
  EXPECT_TRUE(c_.ProviderName().empty());
  EXPECT_TRUE(c_.Password().empty());
  EXPECT_TRUE(c_.LoginPrompt());
  EXPECT_FALSE(c_.Pooling());
  EXPECT_EQ(c_.ProxyPassword(), u"ppw");
}

}  // namespace
}  // namespace velmor::db
