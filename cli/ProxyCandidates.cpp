/*
 * Turns the proxy answers of libproxy (a null-ended array of URL strings) and WinHTTP (a list
 * separated by ";" or blanks) into ordered ProxyCandidate entries, each a direct way, a usable
 * HTTP proxy or an unsupported entry with its reason. TakeProxyUrls runs first on libproxy's
 * array, moving each URL into a SecretBytes, and CandidatesFromUrls then sorts them by scheme.
 * Usable HTTP entries go through ParseProxyUrl. Entry text is built only from an authority or from
 * host and port, so credentials written into a URL stay out of it. AnswerText joins the entries
 * back into a script-style answer.
 */
#include "cli/ProxyCandidates.h"

#include <cstring>
#include <utility>

namespace velmor::cli {

namespace {

// "host:port" of a URL, without its scheme, credentials or path: what an
// entry may show.
std::string Authority(TextView url) {
  if (const auto scheme = url.find(u"://"); scheme != TextView::npos) url.remove_prefix(scheme + 3);
  if (const auto end = url.find_first_of(u"/?#"); end != TextView::npos) url = url.substr(0, end);
  if (const auto at = url.rfind(u'@'); at != TextView::npos) url.remove_prefix(at + 1);
  return ToUtf8(url);
}

ProxyCandidate Unsupported(std::string entry, std::string problem) {
  ProxyCandidate c;
  c.kind = ProxyCandidate::Kind::unsupported;
  c.entry = std::move(entry);
  c.problem = std::move(problem);
  return c;
}

// An HTTP proxy as a URL or "host:port"; one we cannot use stays in the
// list as named, with the reason.
ProxyCandidate HttpProxy(TextView url) {
  ParsedProxy parsed = ParseProxyUrl(url);
  // The entry shows only the authority, so a failed URL's user and password never reach the entry
  // text.
  if (!parsed.endpoint) return Unsupported("PROXY " + Authority(url), std::move(parsed.problem));
  return ProxyCandidateOf(std::move(*parsed.endpoint));
}

constexpr std::string_view kSocks = "a SOCKS proxy is not supported: only an HTTP proxy with CONNECT";

}  // namespace

ProxyCandidate DirectCandidate() {
  ProxyCandidate c;
  c.entry = "DIRECT";
  return c;
}

ProxyCandidate ProxyCandidateOf(ProxyEndpoint endpoint) {
  ProxyCandidate c;
  c.kind = ProxyCandidate::Kind::proxy;
  // Built from host and port alone; user and password stay in the endpoint.
  c.entry = "PROXY " + ToUtf8(endpoint.host) + ":" + ToUtf8(endpoint.port);
  c.endpoint = std::move(endpoint);
  return c;
}

std::vector<SecretBytes> TakeProxyUrls(char** urls, void (*release)(char**)) {
  std::vector<SecretBytes> out;
  // A null answer gives an empty list, and `release` is not called.
  if (urls == nullptr) return out;
  for (char** p = urls; *p != nullptr; ++p) {
    const std::size_t size = std::strlen(*p);
    out.emplace_back(std::string_view(*p, size));
    // Each string is wiped right after its copy, so the plain URLs are gone before `release` frees
    // the array.
    WipeMemory(*p, size);
  }
  release(urls);
  return out;
}

std::vector<ProxyCandidate> CandidatesFromUrls(const std::vector<SecretBytes>& urls) {
  std::vector<ProxyCandidate> out;
  for (const SecretBytes& utf8 : urls) {
    const Secret secret = Secret::FromUtf8(utf8.Reveal());
    const TextView url = secret.Reveal();
    const auto colon = url.find(u"://");
    // Without "://" the scheme is empty, so "proxy:8080" ends in the final branch as unsupported.
    const Text scheme = AsciiFolded(url.substr(0, colon == TextView::npos ? 0 : colon));
    if (scheme == u"direct") {
      out.push_back(DirectCandidate());
    } else if (scheme == u"http") {
      out.push_back(HttpProxy(url));
    } else if (scheme == u"https") {
      out.push_back(
          Unsupported("HTTPS " + Authority(url), "an HTTPS proxy (TLS to the proxy) is not supported: only a plain "
                                                 "HTTP proxy"));
    } else if (scheme.rfind(u"socks", 0) == 0) {
      std::string word = ToUtf8(scheme);
      // ASCII upper case for the entry's word: "socks5" gives "SOCKS5 host:port".
      for (char& c : word) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      out.push_back(Unsupported(word + " " + Authority(url), std::string(kSocks)));
    } else {
      out.push_back(
          Unsupported(Authority(url), "\"" + ToUtf8(scheme) + "\" is not a kind of proxy this check knows"));
    }
  }
  return out;
}

std::vector<ProxyCandidate> CandidatesFromWinHttp(TextView list) {
  std::vector<ProxyCandidate> out;
  for (TextView token : SplitEntries(list, u";")) {
    if (EqualsIgnoreAsciiCase(token, u"direct")) {
      out.push_back(DirectCandidate());
      continue;
    }
    // A "scheme=" prefix is dropped; only socks schemes are refused here, so "https=p:443" goes on
    // to HttpProxy as "p:443" and becomes a proxy.
    if (const auto eq = token.find(u'='); eq != TextView::npos) {
      const Text scheme = AsciiFolded(token.substr(0, eq));
      token.remove_prefix(eq + 1);
      if (scheme.rfind(u"socks", 0) == 0) {
        out.push_back(Unsupported("SOCKS " + Authority(token), std::string(kSocks)));
        continue;
      }
    }
    out.push_back(HttpProxy(token));
  }
  return out;
}

std::string AnswerText(const std::vector<ProxyCandidate>& candidates) {
  std::string out;
  for (const ProxyCandidate& c : candidates) {
    // "; " goes only between entries; an empty list gives an empty string.
    if (!out.empty()) out += "; ";
    out += c.entry;
  }
  return out;
}

}  // namespace velmor::cli
