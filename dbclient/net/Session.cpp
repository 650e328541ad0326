#include "dbclient/net/Session.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "dbclient/crypto/Crypto.h"
#include "dbclient/net/NameLookup.h"
#include "dbclient/protocol/LoginMachine.h"
#include "dbclient/proxy/Base64.h"
#include "dbclient/proxy/ConnectRequest.h"
#include "dbclient/proxy/ProxyReply.h"

namespace velmor::db::net {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kReadChunk = 16 * 1024;

// "15" for 15000 ms, "0.25" for 250 ms: the limit as the messages name it.
std::string Seconds(std::chrono::milliseconds limit) {
  const auto ms = limit.count() < 0 ? 0 : limit.count();
  std::string text = std::to_string(ms / 1000);
  if (const auto fraction = ms % 1000; fraction != 0) {
    std::string digits = std::to_string(1000 + fraction).substr(1);
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text;
}

// Blanks as the connect string counts them: the space and every control
// character, all code units up to U+0020.
TextView TrimBlanks(TextView text) {
  while (!text.empty() && text.front() <= u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() <= u' ') text.remove_suffix(1);
  return text;
}

std::string HostPort(TextView host, std::int32_t port) { return ToUtf8(host) + ":" + std::to_string(port); }

// Every form in which a password of this attempt could come back in what a
// peer says: the passwords themselves and the Basic credentials as sent.
// A proxy's reason phrase, a junk reply or a server's text may echo them;
// they must not reach a message or a step report.
class Secrets {
 public:
  explicit Secrets(const ConnectOptions& o) {
    Add(ToUtf8(o.password));
    Add(ToUtf8(o.proxyPassword));
    if (!o.proxyUser.empty()) {
      std::string pair = ToUtf8(o.proxyUser) + ":" + ToUtf8(o.proxyPassword);
      Add(proxy::EncodeBase64({reinterpret_cast<const std::uint8_t*>(pair.data()), pair.size()}));
      crypto::Wipe(pair);
    }
  }
  ~Secrets() {
    for (auto& s : secrets_) crypto::Wipe(s);
  }
  Secrets(const Secrets&) = delete;
  Secrets& operator=(const Secrets&) = delete;

  void Scrub(std::string& text) const {
    for (const std::string& secret : secrets_) {
      for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
        text.replace(at, secret.size(), "***");
      }
    }
  }

 private:
  void Add(std::string secret) {
    if (!secret.empty()) secrets_.push_back(std::move(secret));
  }
  std::vector<std::string> secrets_;
};

// One run of OpenSession: the options, the clock, and the failure to fill.
class Attempt {
 public:
  Attempt(const ConnectOptions& options, ConnectFailure& failure)
      : options_(options), failure_(failure), start_(Clock::now()), secrets_(options) {
    failure_ = ConnectFailure{};
  }

  std::unique_ptr<Session> Run() {
    std::unique_ptr<Session> session = Steps();
    if (!session) ScrubFailure();
    return session;
  }

 private:
  bool Fail(Stage stage, Cause cause, int osError, std::string peer, std::string message) {
    failure_.stage = stage;
    failure_.cause = cause;
    failure_.osError = osError;
    failure_.peer = std::move(peer);
    failure_.clientMessage = std::move(message);
    return false;
  }

  // `event` may carry the stage's facts as fields; stage, time and detail are set here.
  void Report(Stage stage, std::string detail, StepEvent event = StepEvent()) const {
    if (!options_.onStep) return;
    event.stage = stage;
    event.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_);
    event.detail = std::move(detail);
    for (std::string* text : {&event.detail, &event.address, &event.statusLine, &event.serverVersion,
                              &event.authPlugin}) {
      secrets_.Scrub(*text);
    }
    options_.onStep(event);
  }

  void ScrubFailure() {
    for (std::string* text : {&failure_.peer, &failure_.proxyStatusLine, &failure_.sqlState, &failure_.serverMessage,
                              &failure_.clientMessage, &failure_.receivedStart}) {
      secrets_.Scrub(*text);
    }
    for (std::string& scheme : failure_.proxyAuthSchemes) secrets_.Scrub(scheme);
  }

  std::unique_ptr<Session> Steps();

  bool CheckSettings();
  bool ConnectFirstHost();
  bool OpenTunnel(const proxy::ConnectRequest& request);
  bool LogIn();
  // Text for "... within 15 s (waiting for X)" and friends, naming the
  // proxy when the bytes come through one.
  std::string Through() const { return viaProxy_ ? ", through proxy " + proxyPeer_ : std::string(); }

  const ConnectOptions& options_;
  ConnectFailure& failure_;
  const Clock::time_point start_;
  const Secrets secrets_;
  bool viaProxy_ = false;
  Text firstHost_;
  std::uint16_t firstPort_ = 0;
  std::string serverPeer_;  // host:port of the database server
  std::string proxyPeer_;   // host:port of the proxy, when one is used
  Socket socket_;
  std::vector<std::uint8_t> leftover_;  // tunnel bytes that came with the proxy's header
};

bool Attempt::CheckSettings() {
  const TextView proxyHost = TrimBlanks(options_.proxyHost);
  viaProxy_ = !proxyHost.empty();
  serverPeer_ = HostPort(options_.host, options_.port);
  if (options_.port < 0 || options_.port > 65535) {
    return Fail(Stage::settings, Cause::network_error, 0, serverPeer_,
                "server port " + std::to_string(options_.port) + " is outside 0..65535");
  }
  if (viaProxy_) {
    proxyPeer_ = HostPort(proxyHost, options_.proxyPort);
    if (options_.proxyPort < 0 || options_.proxyPort > 65535) {
      return Fail(Stage::settings, Cause::network_error, 0, proxyPeer_,
                  "proxy port " + std::to_string(options_.proxyPort) + " is outside 0..65535");
    }
    firstHost_ = Text(proxyHost);
    firstPort_ = static_cast<std::uint16_t>(options_.proxyPort);
  } else {
    if (TrimBlanks(options_.host).empty()) {
      return Fail(Stage::settings, Cause::network_error, 0, serverPeer_, "no server host name given");
    }
    firstHost_ = options_.host;
    firstPort_ = static_cast<std::uint16_t>(options_.port);
  }
  return true;
}

bool Attempt::ConnectFirstHost() {
  // One bound for the name lookup and the TCP connection together.
  const auto deadline = start_ + options_.limits.connect;
  const std::string name = ToUtf8(firstHost_);
  const std::string peer = HostPort(firstHost_, firstPort_);
  const std::string within = " within " + Seconds(options_.limits.connect) + " s";

  const LookupResult found = LookupIPv4(firstHost_, deadline);
  switch (found.status) {
    case LookupStatus::found:
      break;
    case LookupStatus::not_found:
      return Fail(Stage::name_lookup, Cause::name_not_found, found.osError, peer,
                  "name lookup failed for " + name + ": " + (found.osText.empty() ? "no such host" : found.osText));
    case LookupStatus::timed_out:
      return Fail(Stage::name_lookup, Cause::timed_out, 0, peer,
                  "name lookup failed for " + name + ": no answer" + within);
    case LookupStatus::failed:
      return Fail(Stage::name_lookup, Cause::network_error, found.osError, peer,
                  "name lookup failed for " + name + ": " + found.osText);
  }
  const std::string address = found.address.ToString();
  StepEvent lookedUp;
  lookedUp.address = address;
  Report(Stage::name_lookup, name + " is " + address, std::move(lookedUp));

  if (firstPort_ == 0) {
    // No TCP connection can be made to port 0 (RFC 9293 section 3.1 leaves
    // it unused); the systems differ in how they say so, we say it plainly.
    return Fail(Stage::tcp_connect, Cause::network_error, 0, peer,
                "connection to " + peer + " failed: port 0 cannot be connected to");
  }
  const IoResult connected = socket_.Connect(found.address, firstPort_, deadline);
  switch (connected.status) {
    case IoStatus::ok:
      break;
    case IoStatus::refused:
      return Fail(Stage::tcp_connect, Cause::refused, connected.osError, peer, "connection to " + peer + " refused");
    case IoStatus::timed_out:
      return Fail(Stage::tcp_connect, Cause::timed_out, connected.osError, peer, "no answer from " + peer + within);
    case IoStatus::closed:
    case IoStatus::failed:
      return Fail(Stage::tcp_connect, Cause::network_error, connected.osError, peer,
                  "connection to " + peer + " failed: " + DescribeOsError(connected.osError) + " (os error " +
                      std::to_string(connected.osError) + ")");
  }
  StepEvent connectedTo;
  connectedTo.address = address + ":" + std::to_string(firstPort_);
  Report(Stage::tcp_connect,
         "connected to " + connectedTo.address + (viaProxy_ ? " (proxy " + name + ")" : " (" + name + ")"),
         std::move(connectedTo));
  return true;
}

bool Attempt::OpenTunnel(const proxy::ConnectRequest& request) {
  const IoResult sent = socket_.SendAll(request.Bytes(), options_.limits.read);
  if (sent.status != IoStatus::ok) {
    const Cause cause = sent.status == IoStatus::timed_out ? Cause::timed_out
                        : sent.status == IoStatus::closed  ? Cause::closed
                                                           : Cause::network_error;
    return Fail(Stage::proxy_request, cause, sent.osError, proxyPeer_,
                "sending the CONNECT request to proxy " + proxyPeer_ + " failed" +
                    (sent.osError != 0 ? ": " + DescribeOsError(sent.osError) : std::string()));
  }
  Report(Stage::proxy_request, "CONNECT " + serverPeer_ + " sent to proxy " + proxyPeer_ +
                                   (options_.proxyUser.empty() ? "" : " with Basic credentials of user " +
                                                                          ToUtf8(options_.proxyUser)));

  std::vector<std::uint8_t> reply;
  std::vector<std::uint8_t> chunk(kReadChunk);
  for (;;) {
    const IoResult got = socket_.Receive(chunk, options_.limits.read);
    if (got.status != IoStatus::ok) {
      const proxy::ProxyReply sofar = proxy::ParseProxyReply(reply);
      failure_.proxyStatusLine = sofar.statusLine;
      failure_.proxyAuthSchemes = sofar.authSchemes;
      const bool timedOut = got.status == IoStatus::timed_out;
      if (!sofar.message.empty()) {
        // A refusal whose header never ended still says what the proxy meant.
        return Fail(Stage::proxy_reply, sofar.cause, got.osError, proxyPeer_,
                    sofar.message + (timedOut ? " (then nothing more within " + Seconds(options_.limits.read) + " s)"
                                              : " (then the connection closed before its header ended)"));
      }
      if (timedOut) {
        return Fail(Stage::proxy_reply, Cause::timed_out, 0, proxyPeer_,
                    "no answer from " + proxyPeer_ + " within " + Seconds(options_.limits.read) +
                        " s (waiting for the proxy's reply)");
      }
      if (got.status == IoStatus::closed) {
        return Fail(Stage::proxy_reply, Cause::closed, got.osError, proxyPeer_,
                    "connection to proxy " + proxyPeer_ +
                        (reply.empty() ? " closed without a reply" : " closed before the reply's header ended"));
      }
      return Fail(Stage::proxy_reply, Cause::network_error, got.osError, proxyPeer_,
                  "reading the reply of proxy " + proxyPeer_ + " failed: " + DescribeOsError(got.osError) +
                      " (os error " + std::to_string(got.osError) + ")");
    }
    reply.insert(reply.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got.bytes));
    proxy::ProxyReply judged = proxy::ParseProxyReply(reply);
    if (judged.verdict == proxy::ReplyVerdict::incomplete) continue;
    failure_.proxyStatusLine = judged.statusLine;
    failure_.proxyAuthSchemes = judged.authSchemes;
    if (judged.verdict == proxy::ReplyVerdict::refused) {
      return Fail(Stage::proxy_reply, judged.cause, 0, proxyPeer_, std::move(judged.message));
    }
    // The bytes after the header are the server's: they go to the login.
    leftover_.assign(reply.begin() + static_cast<std::ptrdiff_t>(judged.consumed), reply.end());
    failure_.proxyStatusLine.clear();
    failure_.proxyAuthSchemes.clear();
    StepEvent opened;
    opened.statusLine = judged.statusLine;
    Report(Stage::proxy_reply, judged.statusLine, std::move(opened));
    return true;
  }
}

bool Attempt::LogIn() {
  protocol::LoginParams params;
  params.user = ToUtf8(options_.user);
  params.password = ToUtf8(options_.password);
  params.database = ToUtf8(options_.database);
  params.pinnedPublicKeyPem = options_.pinnedPublicKeyPem;
  protocol::LoginMachine login(std::move(params));

  std::vector<std::uint8_t> input = std::move(leftover_);
  std::vector<std::uint8_t> chunk(kReadChunk);
  bool greetingReported = false;
  std::string receivedStart;  // what the server's side said first, for a failure at the greeting
  for (;;) {
    if (!input.empty()) {
      if (receivedStart.size() < 16) {
        const std::size_t take = std::min<std::size_t>(16 - receivedStart.size(), input.size());
        receivedStart.append(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(take));
      }
      protocol::LoginStep step = login.Feed(input);
      input.clear();
      if (!greetingReported && login.ServerGreeting() != nullptr) {
        greetingReported = true;
        const protocol::Greeting& g = *login.ServerGreeting();
        StepEvent greeted;
        greeted.serverVersion = g.serverVersion;
        greeted.authPlugin = g.authPluginName;
        Report(Stage::greeting, "server " + g.serverVersion + ", protocol " + std::to_string(g.protocolVersion) +
                                    ", connection id " + std::to_string(g.connectionId) + ", auth plugin " +
                                    (g.authPluginName.empty() ? std::string("(none)") : g.authPluginName),
               std::move(greeted));
      }
      if (step.kind == protocol::LoginStepKind::failed) {
        failure_ = std::move(step.failure);
        if (failure_.peer.empty()) failure_.peer = serverPeer_;
        if (failure_.stage == Stage::greeting && failure_.cause == Cause::protocol_violation) {
          failure_.receivedStart = std::move(receivedStart);
        }
        return false;
      }
      if (!step.toSend.empty()) {
        const IoResult sent = socket_.SendAll(step.toSend, options_.limits.read);
        if (sent.status != IoStatus::ok) {
          const Cause cause = sent.status == IoStatus::timed_out ? Cause::timed_out
                              : sent.status == IoStatus::closed  ? Cause::closed
                                                                 : Cause::network_error;
          return Fail(login.CurrentStage(), cause, sent.osError, serverPeer_,
                      "sending the login to " + serverPeer_ + Through() + " failed" +
                          (sent.osError != 0 ? ": " + DescribeOsError(sent.osError) : std::string()));
        }
      }
      if (step.kind == protocol::LoginStepKind::done) {
        Report(Stage::login, "logged in as " + ToUtf8(options_.user) +
                                 (options_.database.empty() ? "" : " to " + ToUtf8(options_.database)));
        return true;
      }
    }

    const IoResult got = socket_.Receive(chunk, options_.limits.read);
    if (got.status == IoStatus::ok) {
      input.assign(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got.bytes));
      continue;
    }
    const Stage stage = login.CurrentStage();
    const std::string waitingFor =
        stage == Stage::greeting ? "the server's greeting" : "the server's answer to the login";
    switch (got.status) {
      case IoStatus::timed_out:
        return Fail(stage, Cause::timed_out, 0, serverPeer_,
                    "no answer from " + serverPeer_ + " within " + Seconds(options_.limits.read) +
                        " s (waiting for " + waitingFor + Through() + ")");
      case IoStatus::closed:
        return Fail(stage, Cause::closed, got.osError, serverPeer_,
                    "connection to " + serverPeer_ + Through() + " closed while waiting for " + waitingFor);
      default:
        return Fail(stage, Cause::network_error, got.osError, serverPeer_,
                    "reading from " + serverPeer_ + Through() + " failed: " + DescribeOsError(got.osError) +
                        " (os error " + std::to_string(got.osError) + ")");
    }
  }
}

std::unique_ptr<Session> Attempt::Steps() {
  if (!CheckSettings()) return nullptr;
  // The request is built before any I/O: a host it cannot carry fails here.
  std::optional<proxy::ConnectRequest> request;
  if (viaProxy_) {
    std::string problem;
    request = proxy::ConnectRequest::Build(options_.host, static_cast<std::uint16_t>(options_.port),
                                           options_.proxyUser, options_.proxyPassword, problem);
    if (!request) {
      Fail(Stage::proxy_request, Cause::network_error, 0, proxyPeer_, std::move(problem));
      return nullptr;
    }
  }
  if (!ConnectFirstHost()) return nullptr;
  if (request && !OpenTunnel(*request)) return nullptr;
  request.reset();  // wipes the credentials
  if (!LogIn()) return nullptr;
  return std::make_unique<Session>(std::move(socket_), options_.limits, serverPeer_);
}

}  // namespace

Session::Session(Socket socket, Limits limits, std::string peer)
    : socket_(std::move(socket)), limits_(limits), peer_(std::move(peer)) {}

Session::~Session() { socket_.Close(); }

void Session::Quit() noexcept {
  if (!socket_.IsOpen()) return;
  try {
    const std::vector<std::uint8_t> quit = protocol::BuildComQuit();
    socket_.SendAll(quit, limits_.read);
  } catch (...) {
    // Quitting is best effort: the socket is closed below either way.
  }
  socket_.Close();
}

std::unique_ptr<Session> OpenSession(const ConnectOptions& options, ConnectFailure& failure) {
  Attempt attempt(options, failure);
  return attempt.Run();
}

}  // namespace velmor::db::net
