/*
 * Parses the proxy settings platforms store (http_proxy-style URLs, WinHTTP lists, no_proxy and
 * bypass lists) into a ProxyEndpoint or an English problem. ParseProxyUrl is the core: it refuses
 * other schemes, cuts the authority, percent-decodes the user information into secrets and hands
 * the rest to HostAndPort, which checks host and port. ParseProxyList picks one entry of a list
 * and passes it to ParseProxyUrl. SplitEntries is the shared splitter; it returns views into its
 * input, so that text must outlive the result. Host names are matched with ASCII case folded.
 */
#include "cli/ProxyConfig.h"

#include <vector>

namespace velmor::cli {

namespace {

// -1 marks a character that is not a hex digit; PercentDecode rejects the value then.
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// RFC 3986 section 2.1: %XX octets, which together are UTF-8. The user
// information holds a password, so the octets gather in a secret.
std::optional<Secret> PercentDecode(TextView t) {
  SecretBytes bytes;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == u'%') {
      // Two digits must follow '%': in "a%41" (size 4) i is 1 and i+2 is 3, so it passes, while a
      // trailing "%4" fails.
      if (i + 2 >= t.size()) return std::nullopt;
      const int hi = HexValue(t[i + 1]);
      const int lo = HexValue(t[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // "%41" gives 4*16+1 = 65.
      const char octet = static_cast<char>(hi * 16 + lo);
      bytes.Append(std::string_view(&octet, 1));
      // Skips the two hex digits; the loop's ++i then moves past them.
      i += 2;
    } else {
      // One UTF-16 unit at a time, as before: at most three bytes, never
      // on the heap.
      const TextView one = t.substr(i, 1);
      char utf8[4];
      const std::size_t size = Utf8Size(one);
      EncodeUtf8(one, utf8);
      bytes.Append(std::string_view(utf8, size));
      // The stack copy of the plain bytes is wiped after each unit.
      WipeMemory(utf8, sizeof utf8);
    }
  }
  // The octets are read as UTF-8 only once all are gathered, so a multi-byte character written as
  // several %XX escapes joins back together.
  return Secret::FromUtf8(bytes.Reveal());
}

// "host[:port]" into the endpoint; false with `problem` set when unusable.
bool HostAndPort(TextView hostPort, ProxyEndpoint& endpoint, std::string& problem) {
  // A leading '[' marks a bracketed IPv6 literal.
  if (!hostPort.empty() && hostPort.front() == u'[') {
    problem = "an IPv6 proxy address cannot be used: the check connects over IPv4 only";
    return false;
  }
  TextView host = hostPort;
  TextView port;
  // The last ':' splits host from port: "h:8080" gives "h" and "8080"; "h:" leaves an empty port,
  // so 80 is used.
  if (const auto colon = hostPort.rfind(u':'); colon != TextView::npos) {
    host = hostPort.substr(0, colon);
    port = hostPort.substr(colon + 1);
  }
  if (host.empty()) {
    problem = "the proxy setting names no host";
    return false;
  }
  if (port.empty()) {
    endpoint.port = u"80";
    endpoint.defaultPort = true;
  } else {
    unsigned value = 0;
    for (char16_t c : port) {
      // Checked before each digit is added, so the value never exceeds 655359 and cannot wrap on a
      // long digit string like "9999999".
      if (c < u'0' || c > u'9' || value > 65535) {
        problem = "the proxy port is not a number from 1 to 65535";
        return false;
      }
      value = value * 10 + static_cast<unsigned>(c - u'0');
    }
    // Catches what the loop cannot: "0", and "65536", whose last digit was added after the final
    // check.
    if (value == 0 || value > 65535) {
      problem = "the proxy port is not a number from 1 to 65535";
      return false;
    }
    // The port is kept as written, so "0080" stays "0080".
    endpoint.port = Text(port);
  }
  endpoint.host = Text(host);
  return true;
}

}  // namespace

std::vector<TextView> SplitEntries(TextView text, TextView separators) {
  std::vector<TextView> out;
  std::size_t start = 0;
  // Runs to i == size so the last entry is emitted without a trailing separator: "a;;b " gives "a"
  // and "b".
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || separators.find(text[i]) != TextView::npos || IsBlank(text[i])) {
      if (i > start) out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

ParsedProxy ParseProxyUrl(TextView url) {
  ParsedProxy out;
  TextView rest = TrimBlanks(url);
  if (rest.empty()) {
    out.problem = "the proxy setting is empty";
    return out;
  }
  // Without "://" the value is read as a plain HTTP proxy.
  if (const auto scheme = rest.find(u"://"); scheme != TextView::npos) {
    const Text name = AsciiFolded(rest.substr(0, scheme));
    if (name == u"https") {
      out.problem = "an https:// proxy (TLS to the proxy) is not supported: only a plain HTTP proxy";
      return out;
    }
    if (name.substr(0, 5) == u"socks") {
      out.problem = "a SOCKS proxy is not supported: only an HTTP proxy with CONNECT";
      return out;
    }
    if (name != u"http") {
      out.problem = "the proxy's scheme \"" + ToUtf8(name) + "\" is not supported: only http://";
      return out;
    }
    rest.remove_prefix(scheme + 3);
  }
  // The authority ends at the path, query or fragment (RFC 3986 section 3.2).
  if (const auto end = rest.find_first_of(u"/?#"); end != TextView::npos) rest = rest.substr(0, end);

  ProxyEndpoint endpoint;
  // The last '@' ends the user information, so "u:p@ss@h" gives host "h" and keeps "u:p@ss" as
  // credentials.
  if (const auto at = rest.rfind(u'@'); at != TextView::npos) {
    const TextView userInfo = rest.substr(0, at);
    rest.remove_prefix(at + 1);
    // The first ':' splits user from password, so a ':' inside the password stays in it.
    const auto colon = userInfo.find(u':');
    const auto user = PercentDecode(userInfo.substr(0, colon));
    // No ':' means an empty password.
    auto password = colon == TextView::npos ? std::optional<Secret>(Secret()) : PercentDecode(userInfo.substr(colon + 1));
    if (!user || !password) {
      // Not a word about what the credentials hold.
      out.problem = "the proxy's credentials are not correctly percent-encoded";
      return out;
    }
    // The user name is shown in reports; only the password stays secret.
    endpoint.user = Text(user->Reveal());
    endpoint.password = std::move(*password);
  }
  // HostAndPort writes `out.problem` on failure; the endpoint then stays unset.
  if (!HostAndPort(rest, endpoint, out.problem)) return out;
  out.endpoint = std::move(endpoint);
  return out;
}

ParsedProxy ParseProxyList(TextView list) {
  ParsedProxy out;
  TextView https, http, plain;
  for (TextView entry : SplitEntries(list, u";")) {
    if (const auto eq = entry.find(u'='); eq != TextView::npos) {
      const Text scheme = AsciiFolded(entry.substr(0, eq));
      const TextView value = entry.substr(eq + 1);
      // Only the first https and first http entries count; later duplicates are ignored.
      if (scheme == u"https" && https.empty()) https = value;
      if (scheme == u"http" && http.empty()) http = value;
    } else if (plain.empty()) {
      plain = entry;
    }
  }
  // Priority https, http, plain: "http=a:1;https=b:2;c:3" chooses "b:2".
  const TextView chosen = !https.empty() ? https : !http.empty() ? http : plain;
  if (chosen.empty()) {
    out.problem = "the proxy list names no HTTP or HTTPS proxy";
    return out;
  }
  // An entry may be written as a URL ("http://proxy:8080").
  return ParseProxyUrl(chosen);
}

bool NoProxyMatches(TextView noProxy, TextView host) {
  const Text name = AsciiFolded(host);
  for (TextView entry : SplitEntries(noProxy, u",")) {
    // "*" matches only as a whole entry.
    if (entry == u"*") return true;
    // "*.example.com" and ".example.com" both reduce to "example.com".
    if (entry.substr(0, 2) == u"*.") entry.remove_prefix(2);
    if (!entry.empty() && entry.front() == u'.') entry.remove_prefix(1);
    if (entry.empty()) continue;
    const Text e = AsciiFolded(entry);
    if (name == e) return true;
    // A suffix match counts only after a dot: "a.example.com" matches "example.com",
    // "badexample.com" does not.
    if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0 &&
        name[name.size() - e.size() - 1] == u'.') {
      return true;
    }
  }
  return false;
}

namespace {
bool GlobMatches(TextView pattern, TextView text) {
  // Iterative matching with one backtrack point per "*": linear enough for
  // the short patterns of a bypass list.
  std::size_t p = 0, t = 0, star = TextView::npos, mark = 0;
  while (t < text.size()) {
    // A '*' records its position and where the text stood; a later mismatch returns here and lets
    // the star take one more character.
    if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && AsciiLower(pattern[p]) == AsciiLower(text[t])) {
      ++p;
      ++t;
    } else if (star != TextView::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}
}  // namespace

bool BypassListMatches(TextView bypass, TextView host) {
  for (TextView entry : SplitEntries(bypass, u";")) {
    if (EqualsIgnoreAsciiCase(entry, u"<local>")) {
      // "<local>" matches only a host with no dot; a dotted host moves on to the next entry.
      if (host.find(u'.') == TextView::npos) return true;
      continue;
    }
    // Each pattern must match the whole host, letters compared in ASCII lower case.
    if (GlobMatches(entry, host)) return true;
  }
  return false;
}

}  // namespace velmor::cli
