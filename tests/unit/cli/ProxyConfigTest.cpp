/*
 * Tests the proxy parsers and the proxy bypass matchers. ParseProxyUrl reads one URL-style setting
 * and ParseProxyList reads a WinHTTP list of per-scheme entries; each gives either an endpoint or
 * a problem text. NoProxyMatches applies suffix rules and BypassListMatches applies glob rules to
 * decide whether a host skips the proxy. Each table is run row by row, and the parse tables share
 * one checking helper.
 */
#include <gtest/gtest.h>

#include "cli/ProxyConfig.h"

namespace velmor::cli {
namespace {

// Successful rows give the expected host, port, user, password and whether the port was defaulted;
// failing rows give a fragment the problem text must contain. The defaults let most rows leave out
// the last two fields.
struct ProxyCase {
  const char* name;
  Text value;
  bool ok;
  Text host, port, user, password;
  bool defaultPort = false;
  const char* problemHas = "";
};

// The first ten rows parse and the last ten fail; a missing port defaults to 80 and sets
// defaultPort, and an unencoded @ in the password is kept because the last @ ends the credentials.
const ProxyCase kUrls[] = {
    {"plain host:port", u"proxy.local:3128", true, u"proxy.local", u"3128", u"", u""},
    {"http URL with a path", u"http://10.0.0.1:8080/", true, u"10.0.0.1", u"8080", u"", u""},
    {"scheme is case-blind", u"HTTP://p:1", true, u"p", u"1", u"", u""},
    {"user without password", u"http://bob@p:8080/", true, u"p", u"8080", u"bob", u""},
    {"percent-encoded credentials", u"http://b%40b:p%3Aw%25d@p:8080", true, u"p", u"8080", u"b@b", u"p:w%d"},
    {"UTF-8 in a user name", u"http://J%C3%B3zsef:x@p:1", true, u"p", u"1", u"J\u00f3zsef", u"x"},
    {"an @ in the password, unencoded: the last @ ends the credentials", u"http://u:a@b@p:2", true, u"p", u"2", u"u",
     u"a@b"},
    {"no port: the scheme's 80", u"http://p", true, u"p", u"80", u"", u"", true},
    {"blanks around", u"  http://p:3128  ", true, u"p", u"3128", u"", u""},
    {"query ends the authority", u"p:81?x=1", true, u"p", u"81", u"", u""},

    {"https proxy", u"https://p:443", false, {}, {}, {}, {}, false, "https://"},
    {"socks proxy", u"socks5://p:1080", false, {}, {}, {}, {}, false, "SOCKS"},
    {"other scheme", u"ftp://p:21", false, {}, {}, {}, {}, false, "ftp"},
    {"IPv6 literal", u"http://[::1]:3128", false, {}, {}, {}, {}, false, "IPv6"},
    {"port not a number", u"p:80a", false, {}, {}, {}, {}, false, "port"},
    {"port 0", u"p:0", false, {}, {}, {}, {}, false, "port"},
    {"port above 65535", u"p:65536", false, {}, {}, {}, {}, false, "port"},
    {"no host", u"http://:8080", false, {}, {}, {}, {}, false, "no host"},
    {"empty", u"", false, {}, {}, {}, {}, false, "empty"},
    {"bad escape, and the secret is not repeated", u"http://u:s3cr%zz@p:1", false, {}, {}, {}, {}, false, "percent"},
};

// Each failure must leave no endpoint and must give a problem naming its cause. The "s3cr" check
// applies to every failing row, but only the bad-escape row holds that password, so it confirms
// the problem text never quotes it.
void Check(const ProxyCase& tc, const ParsedProxy& got) {
  if (!tc.ok) {
    EXPECT_FALSE(got.endpoint.has_value());
    EXPECT_NE(got.problem.find(tc.problemHas), std::string::npos) << got.problem;
    EXPECT_EQ(got.problem.find("s3cr"), std::string::npos) << got.problem;
    return;
  }
  // ASSERT stops the helper before an empty endpoint is dereferenced.
  ASSERT_TRUE(got.endpoint.has_value()) << got.problem;
  EXPECT_EQ(got.endpoint->host, tc.host);
  EXPECT_EQ(got.endpoint->port, tc.port);
  EXPECT_EQ(got.endpoint->user, tc.user);
  // The password is kept wrapped, so it must be read through Reveal to compare it.
  EXPECT_EQ(got.endpoint->password.Reveal(), tc.password);
  EXPECT_EQ(got.endpoint->defaultPort, tc.defaultPort);
}

TEST(ProxyConfig, EnvironmentUrls) {
  for (const ProxyCase& tc : kUrls) {
    SCOPED_TRACE(tc.name);
    Check(tc, ParseProxyUrl(tc.value));
  }
}

// An https= entry wins over http=, a bare host:port serves every scheme, and a list with neither
// an http nor an https entry fails.
const ProxyCase kLists[] = {
    {"one proxy for every scheme", u"proxy:8080", true, u"proxy", u"8080", u"", u""},
    {"https entry wins", u"http=h:80;https=s:443;ftp=f:21", true, u"s", u"443", u"", u""},
    {"http entry next", u"ftp=f:21;http=h:3128", true, u"h", u"3128", u"", u""},
    {"blank-separated entries", u"http=h:1 https=s:2", true, u"s", u"2", u"", u""},
    {"an entry written as a URL", u"https=http://s:8443", true, u"s", u"8443", u"", u""},
    {"scheme names are case-blind", u"HTTPS=s:1", true, u"s", u"1", u"", u""},
    {"only socks", u"socks=s:1080", false, {}, {}, {}, {}, false, "no HTTP"},
    {"nothing", u" ; ", false, {}, {}, {}, {}, false, "no HTTP"},
};

TEST(ProxyConfig, WinHttpLists) {
  for (const ProxyCase& tc : kLists) {
    SCOPED_TRACE(tc.name);
    Check(tc, ParseProxyList(tc.value));
  }
}

struct BypassCase {
  const char* name;
  Text list, host;
  bool matches;
};

// Entries are comma-separated with blanks trimmed; a suffix must start at a label boundary, so
// "ample.hu" misses, while a leading dot, "*." or "*" alone still match.
const BypassCase kNoProxy[] = {
    {"exact", u"licenc.example.hu", u"licenc.example.hu", true},
    {"domain suffix", u"example.hu", u"licenc.example.hu", true},
    {"leading dot", u".example.hu", u"licenc.example.hu", true},
    {"star-dot", u"*.example.hu", u"licenc.example.hu", true},
    {"not a label boundary", u"ample.hu", u"licenc.example.hu", false},
    {"star alone", u"localhost, *", u"anything", true},
    {"list with blanks", u"a.b , example.hu", u"x.example.hu", true},
    {"case-blind", u"EXAMPLE.HU", u"licenc.example.hu", true},
    {"no match", u"localhost,127.0.0.1", u"licenc.example.hu", false},
    {"empty entries", u",,", u"h", false},
};

TEST(ProxyConfig, NoProxy) {
  for (const BypassCase& tc : kNoProxy) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(NoProxyMatches(tc.list, tc.host), tc.matches);
  }
}

// Entries are semicolon-separated; "<local>" takes only dotless names, and other entries are
// case-blind globs that must cover the whole name. The last row has several stars and a long name
// that never matches, and it must still give false.
const BypassCase kBypass[] = {
    {"<local> takes a dotless name", u"<local>", u"intranet", true},
    {"<local> not a dotted one", u"<local>", u"licenc.example.hu", false},
    {"glob suffix", u"*.example.hu", u"licenc.example.hu", true},
    {"glob prefix", u"10.*", u"10.1.2.3", true},
    {"glob in the middle", u"lic*.hu", u"licenc.example.hu", true},
    {"exact, case-blind", u"LICENC.example.hu", u"licenc.example.hu", true},
    {"a pattern must cover the whole name", u"licenc", u"licenc.example.hu", false},
    {"several", u"a.b;<local>;*.example.hu", u"licenc.example.hu", true},
    {"backtracking", u"*a*a*b", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaac", false},
};

TEST(ProxyConfig, WinHttpBypass) {
  for (const BypassCase& tc : kBypass) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(BypassListMatches(tc.list, tc.host), tc.matches);
  }
}

}  // namespace
}  // namespace velmor::cli
