#include "cli/SystemProxy.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <glob.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <proxy.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "cli/posix/ScriptFetch.h"
#include "common/Seconds.h"
#include "dbclient/ConnectionSettings.h"
#include "dbclient/net/NameLookup.h"

namespace velmor::cli {

namespace {

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The variable the tunnel's URL reads, as libproxy's environment module and
// curl read them: https_proxy first, since the URL is https; lower case
// first, the older convention.
std::pair<const char*, const char*> ProxyVariable() {
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"}) {
    if (const char* value = Variable(name)) return {name, value};
  }
  return {nullptr, nullptr};
}

// A fixed proxy from the environment, with no_proxy.
void UseFixed(SystemProxy& out, const char* name, const char* value, TextView serverHost) {
  out.origin = SystemProxy::Origin::environment;
  out.source = name;
  for (const char* bypassName : {"no_proxy", "NO_PROXY"}) {
    const char* noProxy = Variable(bypassName);
    if (noProxy == nullptr) continue;
    if (NoProxyMatches(FromUtf8(noProxy), serverHost)) {
      out.state = SystemProxy::State::bypassed;
      out.source = out.source + ", " + bypassName;
      return;
    }
    break;
  }
  // The value may carry "user:password@".
  const Secret url = Secret::FromUtf8(value);
  AdoptFixedProxy(out, ParseProxyUrl(url.Reveal()));
}

// libproxy, opened only when --system-proxy asks: most runs of the check
// never load it, its module loader and the JavaScript engine behind it.
class Libproxy {
 public:
  Libproxy() {
    handle_ = dlopen("libproxy.so.1", RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) return;
    factoryNew_ = reinterpret_cast<decltype(factoryNew_)>(dlsym(handle_, "px_proxy_factory_new"));
    getProxies_ = reinterpret_cast<decltype(getProxies_)>(dlsym(handle_, "px_proxy_factory_get_proxies"));
    freeProxies_ = reinterpret_cast<decltype(freeProxies_)>(dlsym(handle_, "px_proxy_factory_free_proxies"));
  }
  bool Loaded() const { return factoryNew_ && getProxies_ && freeProxies_; }

  // Its answer for `url`; false when it gave none (a script it could not run).
  bool Ask(const std::string& url, std::vector<SecretBytes>& answer) const {
    // The factory is never freed, and the library never closed: freeing
    // the factory unloads its modules, and with the PAC runner the
    // JavaScript engine, whose threads still run (a crash at random).
    static pxProxyFactory* const factory = factoryNew_();
    if (factory == nullptr) return false;
    char** proxies = getProxies_(factory, url.c_str());
    const bool answered = proxies != nullptr;
    // A fixed proxy's URL may carry "user:password@": the library's copies
    // are wiped before it frees them.
    if (answered) answer = TakeProxyUrls(proxies, freeProxies_);
    return answered;
  }

  // A PAC runner among its modules (Debian: libproxy1-plugin-webkit).
  // Without one libproxy answers "direct://" for every script.
  bool HasPacRunner() const {
    std::string dir;
    if (const char* path = Variable("PX_MODULE_PATH")) {
      dir = path;
    } else {
      Dl_info info{};
      if (dladdr(reinterpret_cast<void*>(factoryNew_), &info) == 0 || info.dli_fname == nullptr) return true;
      const std::string_view file = info.dli_fname;
      dir = std::string(file.substr(0, file.rfind('/') + 1)) + "libproxy/*/modules";
    }
    glob_t found{};
    const bool any = glob((dir + "/pacrunner_*.so").c_str(), 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    globfree(&found);
    return any;
  }

 private:
  void* handle_ = nullptr;
  decltype(&px_proxy_factory_new) factoryNew_ = nullptr;
  decltype(&px_proxy_factory_get_proxies) getProxies_ = nullptr;
  decltype(&px_proxy_factory_free_proxies) freeProxies_ = nullptr;
};

constexpr int kFetchLimitMs = 10000;

// The script server's address: an IPv6 literal as it is (AI_NUMERICHOST:
// no resolver is asked), a name through the connection's own bounded IPv4
// lookup, so that a resolver that never answers holds the probe no longer
// than it would hold the attempt. Empty with `problem` set when there is none.
std::optional<sockaddr_storage> ScriptServerAddress(const std::string& host, const std::string& port,
                                                    std::chrono::milliseconds lookupLimit, socklen_t& size,
                                                    std::string& problem) {
  unsigned long number = 0;
  for (char c : port) {
    if (c < '0' || c > '9' || number > 65535) {
      number = 0;
      break;
    }
    number = number * 10 + static_cast<unsigned long>(c - '0');
  }
  if (number == 0 || number > 65535) {
    problem = "the port " + port + " is not a number from 1 to 65535";
    return std::nullopt;
  }
  sockaddr_storage address{};
  if (host.find(':') != std::string::npos) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
      problem = "the address " + host + " cannot be used";
      return std::nullopt;
    }
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    size = found->ai_addrlen;
    freeaddrinfo(found);
    return address;
  }
  const db::net::LookupResult found =
      db::net::LookupIPv4(FromUtf8(host), std::chrono::steady_clock::now() + lookupLimit);
  switch (found.status) {
    case db::net::LookupStatus::found:
      break;
    case db::net::LookupStatus::timed_out:
      problem = "the name " + host + " was not resolved: no answer within " + SecondsText(lookupLimit) + " s";
      return std::nullopt;
    case db::net::LookupStatus::not_found:
    case db::net::LookupStatus::failed:
      problem = "the name " + host + " cannot be resolved";
      return std::nullopt;
  }
  sockaddr_in in{};
  in.sin_family = AF_INET;
  std::memcpy(&in.sin_addr.s_addr, found.address.octets.data(), 4);
  in.sin_port = htons(static_cast<std::uint16_t>(number));
  std::memcpy(&address, &in, sizeof in);
  size = sizeof in;
  return address;
}

}  // namespace

std::string FetchProblem(std::string_view url, std::chrono::milliseconds lookupLimit) {
  if (url.rfind("file://", 0) == 0) {
    const std::string path(url.substr(7));
    struct stat st{};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), R_OK) != 0) {
      return "the file " + path + " cannot be read";
    }
    return {};
  }
  if (url.rfind("http://", 0) != 0) return {};  // libproxy fetches nothing else either
  std::string_view rest = url.substr(7);
  const auto slash = rest.find('/');
  const std::string path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  std::string_view hostPort = rest.substr(0, slash);
  if (const auto at = hostPort.rfind('@'); at != std::string_view::npos) hostPort.remove_prefix(at + 1);
  std::string host(hostPort), port = "80";
  if (const auto colon = hostPort.rfind(':');
      colon != std::string_view::npos && hostPort.find(']', colon) == std::string_view::npos) {
    host = std::string(hostPort.substr(0, colon));
    port = std::string(hostPort.substr(colon + 1));
  }
  if (host.size() > 1 && host.front() == '[') host = host.substr(1, host.size() - 2);

  std::string problem;
  socklen_t addressSize = 0;
  const std::optional<sockaddr_storage> address = ScriptServerAddress(host, port, lookupLimit, addressSize, problem);
  if (!address) return problem;
  const int fd = socket(address->ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::string("no socket: ") + std::strerror(errno);
  const int connected = connect(fd, reinterpret_cast<const sockaddr*>(&*address), addressSize);
  pollfd p{fd, POLLOUT, 0};
  int error = connected == 0 ? 0 : errno;
  if (error == EINPROGRESS) {
    if (poll(&p, 1, kFetchLimitMs) <= 0) {
      error = ETIMEDOUT;
    } else {
      socklen_t size = sizeof error;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
    }
  }
  if (error == ETIMEDOUT) {
    problem = "no answer from " + host + ":" + port + " within 10 s";
  } else if (error != 0) {
    problem = "connecting to " + host + ":" + port + " failed: " + std::strerror(error);
  } else {
    const std::string request =
        "GET " + path + " HTTP/1.0\r\nHost: " + std::string(hostPort) + "\r\nConnection: close\r\n\r\n";
    (void)send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[512];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFetchLimitMs);
    while (reply.find('\n') == std::string::npos && reply.size() < 4096) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      p = {fd, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
      const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      reply.append(buffer, static_cast<std::size_t>(got));
    }
    std::string status = reply.substr(0, reply.find_first_of("\r\n"));
    for (char& c : status) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    if (status.empty()) {
      problem = host + ":" + port + " sent no HTTP answer";
    } else if (status.size() < 12 || status.rfind("HTTP/", 0) != 0 || status.compare(9, 3, "200") != 0) {
      problem = "the server answered \"" + status + "\"";
    }
  }
  close(fd);
  return problem;
}

SystemProxy ReadSystemProxy(TextView serverHost, unsigned serverPort) {
  SystemProxy out;
  const auto [name, value] = ProxyVariable();
  const std::string_view setting = value != nullptr ? value : "";
  const bool script = setting.rfind("pac+", 0) == 0;
  const bool wpad = setting.rfind("wpad:", 0) == 0;
  // A fixed proxy in the environment is read here, as before: libproxy
  // would hand the same URL back, without saying that no_proxy spared the
  // server.
  if (name != nullptr && !script && !wpad) {
    UseFixed(out, name, value, serverHost);
    return out;
  }
  if (script || wpad) {
    out.origin = script ? SystemProxy::Origin::script : SystemProxy::Origin::wpad;
    out.source = name;
    if (script) out.scriptUrl = std::string(setting.substr(4));
  }

  const Libproxy libproxy;
  if (!libproxy.Loaded()) {
    out.resolverMissing = true;
    if (script || wpad) {
      out.state = SystemProxy::State::script_failed;
      out.problem = "libproxy, which runs configuration scripts, is not installed (Debian: libproxy1v5 and "
                    "libproxy1-plugin-webkit)";
    }
    return out;
  }
  if ((script || wpad) && !libproxy.HasPacRunner()) {
    out.state = SystemProxy::State::script_failed;
    out.problem = "libproxy has no PAC runner to run it (Debian: libproxy1-plugin-webkit)";
    return out;
  }

  const std::string url = "https://" + ToUtf8(serverHost) + ":" + std::to_string(serverPort) + "/";
  std::vector<SecretBytes> answer;
  const bool answered = libproxy.Ask(url, answer);
  const bool onlyDirect =
      answered && (answer.empty() || (answer.size() == 1 && answer[0].Reveal() == std::string_view("direct://")));
  if (script && (!answered || onlyDirect)) {
    if (std::string problem = FetchProblem(out.scriptUrl, db::TimeLimits{}.connect); !problem.empty()) {
      out.state = SystemProxy::State::script_failed;
      out.problem = "it cannot be fetched: " + problem;
      return out;
    }
  }
  if (!answered) {
    out.state = SystemProxy::State::script_failed;
    out.problem = "libproxy could not run it (an error in the script, or no FindProxyForURL in it)";
    return out;
  }
  if (!script && !wpad) {
    // Nothing in the environment: libproxy read the desktop's settings.
    if (onlyDirect) return out;
    out.origin = SystemProxy::Origin::desktop;
    out.source = "desktop settings, through libproxy";
  }
  AdoptAnswer(out, CandidatesFromUrls(answer));
  return out;
}

}  // namespace velmor::cli
