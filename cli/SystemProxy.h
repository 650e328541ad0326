#pragma once
// Which proxy the system would use for the server: asked of the system's own
// resolver for https://<server host>:<port>/, the URL of the CONNECT target.
// Windows: WinHTTP's automatic proxy (WPAD, the user's configuration script),
// then the user's and the machine's fixed proxies. Elsewhere: libproxy (the
// environment, the desktop's settings, PAC and WPAD), or the environment
// alone where libproxy is not installed.
#include <string>
#include <utility>
#include <vector>

#include "cli/ProxyCandidates.h"
#include "common/Text.h"

namespace velmor::cli {

struct SystemProxy {
  enum class State {
    none,           // nothing is configured: the check connects directly
    proxy,          // candidates hold the ways to try, in order
    bypassed,       // a proxy is configured, but not for the server's host
    script_failed,  // the configuration script could not be fetched or run: scriptUrl, problem
    unusable,       // a fixed proxy in a form we cannot use; problem says why
  };
  // Where the answer came from.
  enum class Origin {
    none,
    environment,      // https_proxy and its kin, a fixed proxy
    fixed_setting,    // a proxy typed into the system's settings (Internet settings, WinHTTP)
    script,           // a configuration script named by its URL
    wpad,             // a script found by automatic detection
    desktop,          // libproxy from the desktop's settings, which do not say more
  };
  State state = State::none;
  Origin origin = Origin::none;
  std::string source;     // the setting's name, e.g. "https_proxy"; empty for none
  std::string scriptUrl;  // script, wpad: the script's URL
  std::string answer;     // what the resolver answered, as a script writes it ("PROXY a:1; DIRECT")
  std::vector<ProxyCandidate> candidates;
  std::string problem;       // English; never the credentials
  std::string wpadNotFound;  // automatic detection was on and found no script: how it ended (English)
  bool resolverMissing = false;  // libproxy is not installed: only the environment was read
  int worked = -1;               // after the attempts: the candidate that got through
};

// `serverHost` decides the bypass lists (no_proxy, ProxyBypass); the URL
// asked about is https://<serverHost>:<serverPort>/.
SystemProxy ReadSystemProxy(TextView serverHost, unsigned serverPort);

// A fixed proxy as its setting was parsed: the one entry to try, or why
// the setting cannot be used. Both platforms' fixed settings end here.
inline void AdoptFixedProxy(SystemProxy& out, ParsedProxy parsed) {
  if (!parsed.endpoint) {
    out.state = SystemProxy::State::unusable;
    out.problem = std::move(parsed.problem);
    return;
  }
  out.state = SystemProxy::State::proxy;
  out.candidates.push_back(ProxyCandidateOf(std::move(*parsed.endpoint)));
}

// What a resolver or a configuration script answered, in order; an empty
// answer is DIRECT. Both platforms' scripts end here.
inline void AdoptAnswer(SystemProxy& out, std::vector<ProxyCandidate> candidates) {
  if (candidates.empty()) candidates.push_back(DirectCandidate());
  out.answer = AnswerText(candidates);
  out.candidates = std::move(candidates);
  out.state = SystemProxy::State::proxy;
}

}  // namespace velmor::cli
