#pragma once
// The proxy a user has configured for the system, parsed from the forms the
// platforms store it in. Pure functions; reading the settings is SystemProxy's.
#include <optional>
#include <string>
#include <vector>

#include "common/Secret.h"
#include "common/Text.h"

namespace velmor::cli {

struct ProxyEndpoint {
  Text host;
  Text port;                 // decimal, as the connect string takes it
  Text user;                 // empty: no credentials
  Secret password;
  bool defaultPort = false;  // no port was written; 80 (the http scheme's) is used
};

struct ParsedProxy {
  std::optional<ProxyEndpoint> endpoint;
  std::string problem;  // English, why the value cannot be used; never contains the credentials
};

// The entries of a setting's list, separated by any of `separators` or by
// blanks; empty ones are dropped.
std::vector<TextView> SplitEntries(TextView text, TextView separators);

// An https_proxy / http_proxy value: "[http://][user[:password]@]host[:port][/]"
// (RFC 3986 authority; user and password percent-decoded). Only plain HTTP
// proxies carry a CONNECT tunnel for us: https:// and socks*:// are refused.
ParsedProxy ParseProxyUrl(TextView url);

// WinHTTP's / the Internet settings' proxy list: "host:port", or entries
// "scheme=host:port" separated by ";" or blanks. The tunnel is what an https
// URL uses, so the https entry wins, then http, then one without a scheme.
ParsedProxy ParseProxyList(TextView list);

// no_proxy: names separated by "," or blanks; "*" matches every host, an
// entry matches the host itself and every name under it (a leading "." or
// "*." is ignored). ASCII case is ignored.
bool NoProxyMatches(TextView noProxy, TextView host);

// WinHTTP's bypass list: patterns separated by ";" or blanks, "*" matching
// any run of characters; "<local>" matches names without a dot.
bool BypassListMatches(TextView bypass, TextView host);

}  // namespace velmor::cli
