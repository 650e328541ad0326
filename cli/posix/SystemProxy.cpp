#include "cli/SystemProxy.h"

#include <cstdlib>

namespace velmor::cli {

namespace {
const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}
}  // namespace

SystemProxy ReadSystemProxy(TextView serverHost) {
  SystemProxy out;
  // The tunnel is what an https URL would use, so https_proxy comes first.
  // Lower case first: it is the older convention and the one curl prefers.
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"}) {
    const char* value = Variable(name);
    if (value == nullptr) continue;
    out.source = name;
    for (const char* bypassName : {"no_proxy", "NO_PROXY"}) {
      const char* noProxy = Variable(bypassName);
      if (noProxy == nullptr) continue;
      if (NoProxyMatches(FromUtf8(noProxy), serverHost)) {
        out.state = SystemProxy::State::bypassed;
        out.source = out.source + ", " + bypassName;
        return out;
      }
      break;
    }
    ParsedProxy parsed = ParseProxyUrl(FromUtf8(value));
    if (!parsed.endpoint) {
      out.state = SystemProxy::State::unusable;
      out.problem = std::move(parsed.problem);
      return out;
    }
    out.state = SystemProxy::State::proxy;
    out.endpoint = std::move(*parsed.endpoint);
    return out;
  }
  return out;
}

}  // namespace velmor::cli
