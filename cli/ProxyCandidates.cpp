#include "cli/ProxyCandidates.h"

#include <utility>

namespace velmor::cli {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// "host:port" of a URL, without its scheme, credentials or path: what an
// entry may show.
std::string Authority(std::string_view url) {
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  if (const auto end = url.find_first_of("/?#"); end != std::string_view::npos) url = url.substr(0, end);
  if (const auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  return std::string(url);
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
ProxyCandidate HttpProxy(std::string_view url) {
  ParsedProxy parsed = ParseProxyUrl(FromUtf8(url));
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
  c.entry = "PROXY " + ToUtf8(endpoint.host) + ":" + ToUtf8(endpoint.port);
  c.endpoint = std::move(endpoint);
  return c;
}

std::vector<ProxyCandidate> CandidatesFromUrls(const std::vector<std::string>& urls) {
  std::vector<ProxyCandidate> out;
  for (const std::string& url : urls) {
    const auto colon = url.find("://");
    const std::string scheme = Lower(url.substr(0, colon == std::string::npos ? 0 : colon));
    if (scheme == "direct") {
      out.push_back(DirectCandidate());
    } else if (scheme == "http") {
      out.push_back(HttpProxy(url));
    } else if (scheme == "https") {
      out.push_back(
          Unsupported("HTTPS " + Authority(url), "an HTTPS proxy (TLS to the proxy) is not supported: only a plain "
                                                 "HTTP proxy"));
    } else if (scheme.rfind("socks", 0) == 0) {
      std::string word = scheme;
      for (char& c : word) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      out.push_back(Unsupported(word + " " + Authority(url), std::string(kSocks)));
    } else {
      out.push_back(Unsupported(Authority(url), "\"" + scheme + "\" is not a kind of proxy this check knows"));
    }
  }
  return out;
}

std::vector<ProxyCandidate> CandidatesFromWinHttp(TextView list) {
  std::vector<ProxyCandidate> out;
  const std::string text = ToUtf8(list);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ';' && static_cast<unsigned char>(text[i]) > ' ') continue;
    std::string_view token = std::string_view(text).substr(start, i - start);
    start = i + 1;
    if (token.empty()) continue;
    if (Lower(token) == "direct") {
      out.push_back(DirectCandidate());
      continue;
    }
    if (const auto eq = token.find('='); eq != std::string_view::npos) {
      const std::string scheme = Lower(token.substr(0, eq));
      token.remove_prefix(eq + 1);
      if (scheme.rfind("socks", 0) == 0) {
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
    if (!out.empty()) out += "; ";
    out += c.entry;
  }
  return out;
}

}  // namespace velmor::cli
