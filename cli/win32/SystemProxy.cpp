#include "cli/SystemProxy.h"

#include <windows.h>
#include <winhttp.h>

namespace velmor::cli {

namespace {

// The strings WinHTTP hands over belong to us and go back with GlobalFree.
class GlobalText {
 public:
  explicit GlobalText(LPWSTR text) : text_(text) {}
  ~GlobalText() {
    if (text_ != nullptr) GlobalFree(text_);
  }
  GlobalText(const GlobalText&) = delete;
  GlobalText& operator=(const GlobalText&) = delete;
  bool Empty() const { return text_ == nullptr || *text_ == L'\0'; }
  Text Value() const {
    if (Empty()) return {};
    return Text(reinterpret_cast<const char16_t*>(text_));
  }

 private:
  LPWSTR text_;
};

void Use(SystemProxy& out, const Text& list, const Text& bypass, TextView serverHost) {
  if (!bypass.empty() && BypassListMatches(bypass, serverHost)) {
    out.state = SystemProxy::State::bypassed;
    return;
  }
  ParsedProxy parsed = ParseProxyList(list);
  if (!parsed.endpoint) {
    out.state = SystemProxy::State::unusable;
    out.problem = std::move(parsed.problem);
    return;
  }
  out.state = SystemProxy::State::proxy;
  out.endpoint = std::move(*parsed.endpoint);
}

}  // namespace

SystemProxy ReadSystemProxy(TextView serverHost) {
  SystemProxy out;
  // What the user set in the Internet settings (the browser's proxy dialog).
  // "Automatically detect settings" is on by default and usually stands
  // alone; it does not end the search, since we do not run WPAD or PAC.
  bool automatic = false;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
  if (WinHttpGetIEProxyConfigForCurrentUser(&user)) {
    const GlobalText autoUrl(user.lpszAutoConfigUrl);
    const GlobalText proxy(user.lpszProxy);
    const GlobalText bypass(user.lpszProxyBypass);
    automatic = user.fAutoDetect || !autoUrl.Empty();
    if (!proxy.Empty()) {
      out.source = "Internet settings of the current user";
      out.autoConfigIgnored = automatic;
      Use(out, proxy.Value(), bypass.Value(), serverHost);
      return out;
    }
  }
  // The machine's WinHTTP proxy ("netsh winhttp set proxy"), used by services.
  WINHTTP_PROXY_INFO machine{};
  if (WinHttpGetDefaultProxyConfiguration(&machine)) {
    const GlobalText proxy(machine.lpszProxy);
    const GlobalText bypass(machine.lpszProxyBypass);
    if (machine.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && !proxy.Empty()) {
      out.source = "WinHTTP proxy of the machine";
      out.autoConfigIgnored = automatic;
      Use(out, proxy.Value(), bypass.Value(), serverHost);
      return out;
    }
  }
  if (automatic) {
    out.source = "Internet settings of the current user";
    out.state = SystemProxy::State::auto_config;
  }
  return out;
}

}  // namespace velmor::cli
