#include "cli/SystemProxy.h"

#include <windows.h>
#include <winhttp.h>

#include <cwchar>
#include <string>

#include "common/Secret.h"

namespace velmor::cli {

namespace {

// The strings WinHTTP hands over belong to us and go back with GlobalFree.
// A proxy list may carry "user:password@", so each is wiped first.
class GlobalText {
 public:
  explicit GlobalText(LPWSTR text) : text_(text) {}
  ~GlobalText() {
    if (text_ == nullptr) return;
    WipeMemory(text_, wcslen(text_) * sizeof(wchar_t));
    GlobalFree(text_);
  }
  GlobalText(const GlobalText&) = delete;
  GlobalText& operator=(const GlobalText&) = delete;
  bool Empty() const { return text_ == nullptr || *text_ == L'\0'; }
  Text Value() const {
    if (Empty()) return {};
    return Text(reinterpret_cast<const char16_t*>(text_));
  }
  // A proxy list: straight into a secret.
  Secret SecretValue() const {
    if (Empty()) return {};
    return Secret(TextView(reinterpret_cast<const char16_t*>(text_)));
  }

 private:
  LPWSTR text_;
};

class Session {
 public:
  Session()
      : handle_(WinHttpOpen(L"VelmorCheckCli", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0)) {}
  ~Session() {
    if (handle_ != nullptr) WinHttpCloseHandle(handle_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  HINTERNET Handle() const { return handle_; }

 private:
  HINTERNET handle_;
};

const wchar_t* Wide(const Text& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

std::string ErrorWords(DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT:
      return "it cannot be fetched (WinHTTP error 12167)";
    case ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT:
      return "it cannot be run: the script has an error (WinHTTP error 12166)";
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return "its URL is not one WinHTTP can fetch (WinHTTP error " + std::to_string(error) + ")";
    case ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR:
      return "WinHTTP's automatic proxy service failed (WinHTTP error 12178)";
    default:
      return "WinHTTP could not evaluate it (error " + std::to_string(error) + ")";
  }
}

// What the script at `scriptUrl` answers for `url`, into `out`.
void RunScript(SystemProxy& out, const Text& scriptUrl, const Text& url, SystemProxy::Origin origin) {
  out.origin = origin;
  out.source = origin == SystemProxy::Origin::wpad ? "automatic detection (WPAD)"
                                                   : "Internet settings of the current user";
  out.scriptUrl = ToUtf8(scriptUrl);
  const Session session;
  WINHTTP_AUTOPROXY_OPTIONS options{};
  options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
  options.lpszAutoConfigUrl = Wide(scriptUrl);
  // The script's server may ask the user to log on, as it would the browser.
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  if (session.Handle() == nullptr || !WinHttpGetProxyForUrl(session.Handle(), Wide(url), &options, &info)) {
    out.state = SystemProxy::State::script_failed;
    out.problem = ErrorWords(GetLastError());
    return;
  }
  const GlobalText proxies(info.lpszProxy);
  const GlobalText bypass(info.lpszProxyBypass);
  const bool named = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && !proxies.Empty();
  AdoptAnswer(out, named ? CandidatesFromWinHttp(proxies.SecretValue().Reveal()) : std::vector<ProxyCandidate>{});
}

void UseFixed(SystemProxy& out, const Secret& list, const Text& bypass, TextView serverHost) {
  out.origin = SystemProxy::Origin::fixed_setting;
  if (!bypass.empty() && BypassListMatches(bypass, serverHost)) {
    out.state = SystemProxy::State::bypassed;
    return;
  }
  AdoptFixedProxy(out, ParseProxyList(list.Reveal()));
}

}  // namespace

SystemProxy ReadSystemProxy(TextView serverHost, unsigned serverPort) {
  SystemProxy out;
  const Text url = u"https://" + Text(serverHost) + u":" + FromUtf8(std::to_string(serverPort)) + u"/";
  // What the user set in the Internet settings (the browser's proxy dialog),
  // in the browser's order: automatic detection, the configuration script,
  // then the proxy typed in.
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
  const bool haveUser = WinHttpGetIEProxyConfigForCurrentUser(&user);
  const GlobalText autoUrl(haveUser ? user.lpszAutoConfigUrl : nullptr);
  const GlobalText proxy(haveUser ? user.lpszProxy : nullptr);
  const GlobalText bypass(haveUser ? user.lpszProxyBypass : nullptr);
  if (haveUser && user.fAutoDetect) {
    // On by default, and most networks publish no script: finding none is
    // not a fault, the search goes on.
    LPWSTR found = nullptr;
    if (WinHttpDetectAutoProxyConfigUrl(WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A, &found)) {
      const GlobalText detected(found);
      if (!detected.Empty()) {
        RunScript(out, detected.Value(), url, SystemProxy::Origin::wpad);
        return out;
      }
    }
    const DWORD error = GetLastError();
    out.wpadNotFound = error == ERROR_WINHTTP_AUTODETECTION_FAILED
                           ? "neither DHCP nor DNS names a script"
                           : "WinHTTP error " + std::to_string(error);
  }
  if (!autoUrl.Empty()) {
    RunScript(out, autoUrl.Value(), url, SystemProxy::Origin::script);
    return out;
  }
  if (!proxy.Empty()) {
    out.source = "Internet settings of the current user";
    UseFixed(out, proxy.SecretValue(), bypass.Value(), serverHost);
    return out;
  }
  // The machine's WinHTTP proxy ("netsh winhttp set proxy"), used by services.
  WINHTTP_PROXY_INFO machine{};
  if (WinHttpGetDefaultProxyConfiguration(&machine)) {
    const GlobalText machineProxy(machine.lpszProxy);
    const GlobalText machineBypass(machine.lpszProxyBypass);
    if (machine.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && !machineProxy.Empty()) {
      out.source = "WinHTTP proxy of the machine";
      UseFixed(out, machineProxy.SecretValue(), machineBypass.Value(), serverHost);
      return out;
    }
  }
  return out;
}

}  // namespace velmor::cli
