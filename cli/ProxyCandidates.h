#pragma once
// The ways the system's resolver names for the server, in the order a
// browser tries them: a configuration script may answer a list
// ("PROXY a:1; PROXY b:2; DIRECT"), a fixed setting one proxy. Pure
// functions from the forms libproxy and WinHTTP hand the answer over in.
#include <string>
#include <string_view>
#include <vector>

#include "common/Secret.h"

#include "cli/ProxyConfig.h"

namespace velmor::cli {

struct ProxyCandidate {
  enum class Kind {
    direct,       // DIRECT: no proxy
    proxy,        // an HTTP proxy, in endpoint
    unsupported,  // SOCKS, HTTPS (TLS to the proxy) and the like: named, not tried; problem says why
  };
  Kind kind = Kind::direct;
  ProxyEndpoint endpoint;
  std::string entry;    // as a PAC answer writes it ("PROXY host:port"); never credentials
  std::string problem;  // English, unsupported only
};

ProxyCandidate DirectCandidate();
// An HTTP proxy the setting or the script named.
ProxyCandidate ProxyCandidateOf(ProxyEndpoint endpoint);

// libproxy's answer: URLs such as "http://host:port", "direct://",
// "socks5://host:port", in order. A URL libproxy writes credentials into
// (a fixed proxy with them) keeps them for the attempt, not for the entry;
// so the URLs travel as secrets.
std::vector<ProxyCandidate> CandidatesFromUrls(const std::vector<SecretBytes>& urls);

// Takes over libproxy's answer, a null-ended array of C strings the library
// allocated: each URL is copied into a secret, and the library's strings are
// wiped before `release` (px_proxy_factory_free_proxies) frees them.
std::vector<SecretBytes> TakeProxyUrls(char** urls, void (*release)(char**));

// WinHTTP's answer to a script: proxies separated by ";" or blanks, each
// "host:port" (perhaps "scheme=host:port" or a URL); "DIRECT" where it keeps one.
std::vector<ProxyCandidate> CandidatesFromWinHttp(TextView list);

// The entries joined as a script would write them: "PROXY a:1; DIRECT".
std::string AnswerText(const std::vector<ProxyCandidate>& candidates);

}  // namespace velmor::cli
