#pragma once
// The proxy the user has configured for the system: the Internet settings of
// the current user (WinHTTP) on Windows, https_proxy / http_proxy elsewhere.
#include <string>

#include "cli/ProxyConfig.h"
#include "common/Text.h"

namespace velmor::cli {

struct SystemProxy {
  enum class State {
    none,         // no proxy is configured: the check goes direct
    proxy,        // endpoint holds it
    bypassed,     // a proxy is configured, but not for the server's host
    auto_config,  // only automatic configuration (WPAD, a PAC script), which we do not run
    unusable,     // configured in a form we cannot use; problem says why
  };
  State state = State::none;
  ProxyEndpoint endpoint;
  std::string source;              // where it was found, e.g. "https_proxy"; empty for none
  std::string problem;             // English; never the credentials
  bool autoConfigIgnored = false;  // a PAC/WPAD setting stood beside the manual proxy
};

// `serverHost` decides the bypass lists (no_proxy, ProxyBypass).
SystemProxy ReadSystemProxy(TextView serverHost);

}  // namespace velmor::cli
