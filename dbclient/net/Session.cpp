/*
 * Opens a database session in stages. An Attempt checks the settings, builds the proxy CONNECT
 * request, looks up and connects to the first host, then drives the tunnel and login machines over
 * the socket. Afterwards it may run a timed transfer and an idle hold followed by COM_PING. Every
 * failure and step report passes through Secrets, which masks passwords and Basic credentials,
 * before it leaves. Session owns the socket; each Run builds a fresh Exchange around it to drive
 * one Machine. Quit sends COM_QUIT on a best-effort basis and closes the socket.
 */
#include "dbclient/net/Session.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "common/Secret.h"
#include "dbclient/net/Exchange.h"
#include "dbclient/net/FailureText.h"
#include "dbclient/net/NameLookup.h"
#include "dbclient/protocol/ErrPacket.h"
#include "dbclient/protocol/Frame.h"
#include "dbclient/protocol/LoginMachine.h"
#include "dbclient/protocol/PingMachine.h"
#include "dbclient/protocol/TransferMachine.h"
#include "dbclient/proxy/Base64.h"
#include "dbclient/proxy/ConnectRequest.h"
#include "dbclient/proxy/TunnelMachine.h"

namespace velmor::db::net {

namespace {

using Clock = std::chrono::steady_clock;

std::string HostPort(TextView host, std::int32_t port) { return ToUtf8(host) + ":" + std::to_string(port); }

// Every form in which a password of this attempt could come back in what a
// peer says: the passwords themselves and the Basic credentials as sent.
// A proxy's reason phrase, a junk reply or a server's text may echo them;
// they must not reach a message or a step report.
class Secrets {
 public:
  // Empty passwords are dropped by Add. The Basic pair "user:password", base64-encoded as it would
  // be sent, is added only when a proxy user name is set.
  explicit Secrets(const ConnectionSettings& s) {
    Add(s.password.Utf8());
    Add(s.proxy.password.Utf8());
    if (!s.proxy.userName.empty()) {
      SecretBytes pair(ToUtf8(s.proxy.userName));
      pair.Append(":");
      pair.Append(s.proxy.password.Utf8().Reveal());
      Add(proxy::EncodeBase64(pair.Bytes()));
    }
  }

  void Scrub(std::string& text) const {
    for (const SecretBytes& secret : secrets_) secret.MaskIn(text);
  }
  void Scrub(StepEvent& e) const {
    // Masks every text field of a step report that may carry peer-supplied or address text before
    // a callback sees it.
    for (std::string* text : {&e.detail, &e.address, &e.statusLine, &e.serverVersion, &e.authPlugin}) Scrub(*text);
  }
  void Scrub(ConnectFailure& f) const {
    for (std::string* text :
         {&f.peer, &f.proxyStatusLine, &f.sqlState, &f.serverMessage, &f.clientMessage, &f.receivedStart}) {
      Scrub(*text);
    }
    // Scheme names come from the proxy's challenge and are scrubbed one by one.
    for (std::string& scheme : f.proxyAuthSchemes) Scrub(scheme);
  }

 private:
  void Add(SecretBytes secret) {
    if (!secret.empty()) secrets_.push_back(std::move(secret));
  }
  std::vector<SecretBytes> secrets_;
};

// One run of OpenSession.
class Attempt {
 public:
  Attempt(const ConnectionSettings& settings, const ConnectOptions& options)
      : settings_(settings), options_(options), start_(Clock::now()), secrets_(settings) {
    // A zero or negative attempt limit leaves deadline_ empty, meaning the whole attempt has no
    // overall bound.
    if (options_.limits.attempt.count() > 0) deadline_ = start_ + options_.limits.attempt;
  }

  // The open session, or nullptr with `failure` filled.
  std::unique_ptr<Session> Run(ConnectFailure& failure) {
    // Resetting first means no field from an earlier use of `failure` survives into this run's
    // result.
    failure = ConnectFailure{};
    std::unique_ptr<Session> session = Steps(failure);
    // Scrubbing happens only on failure; on success `failure` stays in its reset state.
    if (!session) secrets_.Scrub(failure);
    return session;
  }

 private:
  std::unique_ptr<Session> Steps(ConnectFailure& failure);
  std::optional<ConnectFailure> CheckSettings();
  std::optional<ConnectFailure> ConnectFirstHost();

  // Without a callback nothing is computed. Otherwise `elapsed` is measured from the attempt's
  // start and the event is scrubbed before delivery.
  void Report(StepEvent event) const {
    if (!options_.onStep) return;
    event.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_);
    secrets_.Scrub(event);
    options_.onStep(event);
  }

  // The message is final here; DescribeFailure returns clientMessage unchanged for the settings
  // stage.
  static ConnectFailure SettingsFailure(std::string peer, std::string message) {
    ConnectFailure f;
    f.stage = Stage::settings;
    f.cause = Cause::network_error;
    f.peer = std::move(peer);
    f.clientMessage = std::move(message);
    return f;
  }

  const ConnectionSettings& settings_;
  const ConnectOptions& options_;
  const Clock::time_point start_;
  std::optional<Clock::time_point> deadline_;  // of the whole attempt, when it has one
  const Secrets secrets_;
  Route route_;
  Socket socket_;
};

std::optional<ConnectFailure> Attempt::CheckSettings() {
  const TextView proxyHost = TrimBlanks(settings_.proxy.hostName);
  route_.viaProxy = !proxyHost.empty();
  // The server peer is formed before the range check so the failure can name "host:port" even with
  // an invalid port.
  route_.serverPeer = HostPort(settings_.server, settings_.port);
  // Port 0 passes this check; it fails later at the connect step with its own message.
  if (settings_.port < 0 || settings_.port > 65535) {
    return SettingsFailure(route_.serverPeer,
                           "server port " + std::to_string(settings_.port) + " is outside 0..65535");
  }
  if (route_.viaProxy) {
    route_.proxyPeer = HostPort(proxyHost, settings_.proxy.port);
    if (settings_.proxy.port < 0 || settings_.proxy.port > 65535) {
      return SettingsFailure(route_.proxyPeer,
                             "proxy port " + std::to_string(settings_.proxy.port) + " is outside 0..65535");
    }
    route_.firstHost = Text(proxyHost);
    route_.firstPort = static_cast<std::uint16_t>(settings_.proxy.port);
  } else {
    // The blank-server check runs only for a direct route; through a proxy the server name goes
    // into the CONNECT request instead.
    if (TrimBlanks(settings_.server).empty()) return SettingsFailure(route_.serverPeer, "no server host name given");
    route_.firstHost = settings_.server;
    route_.firstPort = static_cast<std::uint16_t>(settings_.port);
  }
  return std::nullopt;
}

// Lookup and connect share one bound. With a 15 s connect limit and a 10 s attempt limit, the
// bound falls at 10 s and byDeadline is true, so a timeout there is reported as Cause::deadline
// rather than timed_out.
std::optional<ConnectFailure> Attempt::ConnectFirstHost() {
  // One bound for the name lookup and the TCP connection together, cut
  // short by the whole attempt's deadline when that comes first.
  auto deadline = start_ + options_.limits.connect;
  const bool byDeadline = deadline_ && *deadline_ < deadline;
  if (byDeadline) deadline = *deadline_;
  const std::string name = ToUtf8(route_.firstHost);
  ConnectFailure f;
  f.peer = HostPort(route_.firstHost, route_.firstPort);
  FailureContext context{route_, options_.limits, IoStatus::failed, false, false, {}};

  const LookupResult found = LookupIPv4(route_.firstHost, deadline);
  if (found.status != LookupStatus::found) {
    f.stage = Stage::name_lookup;
    f.cause = found.status == LookupStatus::not_found   ? Cause::name_not_found
              : found.status == LookupStatus::timed_out ? (byDeadline ? Cause::deadline : Cause::timed_out)
                                                        : Cause::network_error;
    // A lookup timeout carries no OS error, so none is reported.
    f.osError = found.status == LookupStatus::timed_out ? 0 : found.osError;
    context.osText = found.osText;
    f.clientMessage = DescribeFailure(f, context);
    return f;
  }
  StepEvent lookedUp;
  lookedUp.stage = Stage::name_lookup;
  lookedUp.address = found.address.ToString();
  lookedUp.detail = name + " is " + lookedUp.address;
  Report(lookedUp);

  f.stage = Stage::tcp_connect;
  IoResult connected;
  connected.status = IoStatus::failed;
  // On port 0 no connect is tried: the status stays failed with osError 0, and ConnectText then
  // gives its port-0 wording.
  if (route_.firstPort != 0) connected = socket_.Connect(found.address, route_.firstPort, deadline);
  if (connected.status != IoStatus::ok) {
    f.cause = connected.status == IoStatus::refused     ? Cause::refused
              : connected.status == IoStatus::timed_out ? (byDeadline ? Cause::deadline : Cause::timed_out)
                                                        : Cause::network_error;
    f.osError = connected.osError;
    context.io = connected.status;
    f.clientMessage = DescribeFailure(f, context);
    return f;
  }
  StepEvent connectedTo;
  connectedTo.stage = Stage::tcp_connect;
  // The address is the numeric one found by the lookup, not the name as written.
  connectedTo.address = lookedUp.address + ":" + std::to_string(route_.firstPort);
  connectedTo.detail =
      "connected to " + connectedTo.address + (route_.viaProxy ? " (proxy " + name + ")" : " (" + name + ")");
  Report(std::move(connectedTo));
  return std::nullopt;
}

std::unique_ptr<Session> Attempt::Steps(ConnectFailure& failure) {
  if (auto f = CheckSettings()) {
    failure = std::move(*f);
    return nullptr;
  }
  // The request is built before any I/O: a host it cannot carry fails here.
  std::optional<proxy::TunnelMachine> tunnel;
  if (route_.viaProxy) {
    std::string problem;
    // Built before any network I/O, so a host or credential the request cannot carry fails without
    // touching the network.
    std::optional<proxy::ConnectRequest> request =
        proxy::ConnectRequest::Build(settings_.server, static_cast<std::uint16_t>(settings_.port),
                                     settings_.proxy.userName, settings_.proxy.password, problem);
    if (!request) {
      failure.stage = Stage::proxy_request;
      failure.peer = route_.proxyPeer;
      failure.clientMessage = std::move(problem);
      return nullptr;
    }
    const Text& user = settings_.proxy.userName;
    // The step text names the user but never the password.
    tunnel.emplace(std::move(*request), "CONNECT " + route_.serverPeer + " sent to proxy " + route_.proxyPeer +
                                            (user.empty() ? "" : " with Basic credentials of user " + ToUtf8(user)));
  }
  if (auto f = ConnectFirstHost()) {
    failure = std::move(*f);
    return nullptr;
  }

  // The Session takes over the socket. Its report callback captures this Attempt, which is
  // destroyed when OpenSession returns.
  auto session = std::make_unique<Session>(std::move(socket_), options_.limits, deadline_, route_,
                                           [this](StepEvent e) { Report(std::move(e)); });
  std::vector<std::uint8_t> leftover;
  if (tunnel) {
    MachineStep opened = session->Run(*tunnel);
    if (opened.kind != StepKind::done) {
      failure = std::move(opened.failure);
      return nullptr;
    }
    // Bytes that arrived after the proxy's reply header belong to the server and are handed to the
    // login machine.
    leftover = std::move(opened.leftover);  // the server's first bytes, if they came with the header
    tunnel.reset();                         // wipes the credentials
  }

  protocol::LoginMachine login({ToUtf8(settings_.username), settings_.password.Utf8(), ToUtf8(settings_.database),
                                options_.serverPublicKeyPem});
  MachineStep loggedIn = session->Run(login, std::move(leftover));
  if (loggedIn.kind != StepKind::done) {
    failure = std::move(loggedIn.failure);
    return nullptr;
  }
  // What the check asked of the session, in the order an update would
  // meet it: a long answer first, then a pause before the next command.
  const SessionWork& work = options_.afterLogin;
  // Transfer runs only for a positive byte count and Hold only when a hold time is set, in that
  // order.
  if (work.transferBytes > 0 && !session->Transfer(work.transferBytes, failure)) return nullptr;
  if (work.hold && !session->Hold(*work.hold, failure)) return nullptr;
  // Reporting stops before the session is handed out, because the callback refers to this Attempt.
  session->StopReporting();
  return session;
}

// Times the transfer around its machine: when the first row began to
// arrive. The machine judges bytes; the clock is kept here.
class TimedTransfer final : public Machine {
 public:
  explicit TimedTransfer(protocol::TransferMachine& inner) : inner_(inner) {}

  MachineStep Feed(std::span<const std::uint8_t> received) override {
    MachineStep step = inner_.Feed(received);
    // The time is taken once, at the first Feed after which the inner machine reports a row has
    // begun.
    if (!firstRow_ && inner_.Progress().firstRowArrived) firstRow_ = Clock::now();
    return step;
  }
  void Sent() override { inner_.Sent(); }
  Stage CurrentStage() const noexcept override { return inner_.CurrentStage(); }
  bool Interrupted(ConnectFailure& failure) const override { return inner_.Interrupted(failure); }
  const std::optional<Clock::time_point>& FirstRow() const noexcept { return firstRow_; }

 private:
  protocol::TransferMachine& inner_;
  std::optional<Clock::time_point> firstRow_;
};

}  // namespace

Session::Session(Socket socket, TimeLimits limits, std::optional<Clock::time_point> deadline, Route route,
                 Exchange::Report report)
    : socket_(std::move(socket)),
      limits_(limits),
      deadline_(deadline),
      route_(std::move(route)),
      report_(std::move(report)) {}

// Destroying a Session closes the socket without sending COM_QUIT; only Quit sends it.
Session::~Session() { socket_.Close(); }

MachineStep Session::Run(Machine& machine, std::vector<std::uint8_t> input) {
  // Each Run builds a new Exchange over the same socket, limits, deadline and route, so no per-run
  // state carries over between machines.
  Exchange exchange(socket_, limits_, deadline_, route_, [this](StepEvent e) { Report(std::move(e)); });
  return exchange.Drive(machine, std::move(input));
}

bool Session::Transfer(std::uint64_t bytes, ConnectFailure& failure) {
  // The login did not ask for CLIENT_DEPRECATE_EOF: the result ends with EOF packets.
  protocol::TransferMachine transfer(bytes, false);
  TimedTransfer timed(transfer);
  const Clock::time_point start = Clock::now();
  MachineStep step = Run(timed);
  if (step.kind != StepKind::done) {
    failure = std::move(step.failure);
    return false;
  }
  const Clock::time_point end = Clock::now();
  StepEvent done;
  done.stage = Stage::transfer;
  done.bytes = transfer.Received();
  done.rows = transfer.Progress().rows;
  done.duration = std::chrono::duration_cast<std::chrono::microseconds>(end - start);
  // With no row seen, the first-row time falls back to `end`, making it equal to the whole
  // duration.
  done.firstRow = std::chrono::duration_cast<std::chrono::microseconds>(timed.FirstRow().value_or(end) - start);
  done.detail = std::to_string(done.bytes) + " bytes in " + std::to_string(done.rows) + " rows from " + Peer();
  Report(std::move(done));
  return true;
}

bool Session::Hold(std::chrono::milliseconds idle, ConnectFailure& failure) {
  const Clock::time_point start = Clock::now();
  const Clock::time_point idleEnd = start + idle;
  const auto since = [start] { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start); };
  // Nothing is due from the server while the session is idle; a server that
  // ends it (MySQL's wait_timeout) may say why in an ERR before it closes,
  // so the first bytes are kept, a bounded few. This watch is the one read
  // outside Run: a layer beneath the MySQL protocol must see these bytes too
  // (TLS 1.3 sends session tickets and close_notify unasked).
  constexpr std::size_t kMaxUnasked = 4096;
  std::vector<std::uint8_t> unasked;
  std::vector<std::uint8_t> chunk(512);
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= idleEnd) break;
    // Rounded up to whole milliseconds, so a remaining 0.3 ms still waits 1 ms instead of spinning
    // with a zero wait.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(idleEnd - now);
    bool byDeadline = false;
    if (deadline_) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - now);
      // When the attempt deadline comes no later than the idle end, it sets the wait, and a
      // timeout then counts as a deadline failure.
      if (left <= wait) {
        wait = std::max(left, std::chrono::milliseconds(0));
        byDeadline = true;
      }
    }
    // A wait of zero skips the read and is treated as an immediate timeout.
    const IoResult got = wait.count() > 0 ? socket_.Receive(chunk, wait) : IoResult{IoStatus::timed_out, 0, 0};
    if (got.status == IoStatus::ok) {
      // Only the first 4096 bytes are kept, but reading continues. With 4000 bytes held and 512
      // received, 96 more are kept.
      const std::size_t room = kMaxUnasked - std::min(unasked.size(), kMaxUnasked);
      unasked.insert(unasked.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(std::min(room, got.bytes)));
      continue;
    }
    // A plain timeout means the idle time has ended; the next pass sees now >= idleEnd and leaves
    // the loop.
    if (got.status == IoStatus::timed_out && !byDeadline) continue;  // the idle time is over
    failure = ConnectFailure{};
    failure.stage = Stage::hold;
    failure.cause = got.status == IoStatus::timed_out ? Cause::deadline
                    : got.status == IoStatus::closed  ? Cause::closed
                                                      : Cause::network_error;
    failure.osError = got.status == IoStatus::timed_out ? 0 : got.osError;
    failure.peer = route_.serverPeer;
    failure.idleFor = since();
    // If the kept bytes start with a full ERR packet, its code, SQL state and message are added to
    // the failure, and HoldText quotes the code.
    const protocol::Frame frame = protocol::ReadFrame(unasked, kMaxUnasked);
    if (frame.status == protocol::FrameStatus::ok && !frame.payload.empty() &&
        frame.payload[0] == protocol::kErrHeader) {
      if (const auto err = protocol::ParseErrPacket(frame.payload)) {
        failure.serverErrorCode = err->code;
        failure.sqlState = err->sqlState;
        failure.serverMessage = err->message;
      }
    }
    FailureContext context{route_, limits_, got.status, false, false, {}};
    context.idle = true;
    failure.clientMessage = DescribeFailure(failure, context);
    return false;
  }
  // The connection stayed open, but the server spoke while nothing was due. Once the cap is
  // reached the count reads "4096 or more".
  if (!unasked.empty()) {
    failure = ConnectFailure{};
    failure.stage = Stage::hold;
    failure.cause = Cause::protocol_violation;
    failure.peer = route_.serverPeer;
    failure.idleFor = since();
    failure.clientMessage = "the server sent " + std::to_string(unasked.size()) +
                            (unasked.size() >= kMaxUnasked ? " or more" : "") + " bytes unasked while the session was idle";
    return false;
  }
  // Measured before the ping, so the reported idle time excludes the COM_PING round trip.
  const std::chrono::milliseconds idleDone = since();
  protocol::PingMachine ping;
  MachineStep step = Run(ping);
  if (step.kind != StepKind::done) {
    failure = std::move(step.failure);
    failure.idleFor = idleDone;
    return false;
  }
  StepEvent done;
  done.stage = Stage::hold;
  done.idle = idleDone;
  done.detail = "idle for " + std::to_string(idleDone.count()) + " ms, then COM_PING answered OK by " + Peer();
  Report(std::move(done));
  return true;
}

void Session::Quit() noexcept {
  if (!socket_.IsOpen()) return;
  try {
    // The send gets at most the read limit, shortened to what remains of the attempt; with no time
    // left nothing is sent.
    auto limit = limits_.read;
    if (deadline_) {
      limit = std::min(limit, std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - Clock::now()));
    }
    const std::vector<std::uint8_t> quit = protocol::BuildComQuit();
    if (limit.count() > 0) socket_.SendAll(quit, limit);
  } catch (...) {
    // Quitting is best effort: the socket is closed below either way.
  }
  socket_.Close();
}

std::unique_ptr<Session> OpenSession(const ConnectionSettings& settings, const ConnectOptions& options,
                                     ConnectFailure& failure) {
  // Each call runs a fresh Attempt, so no state is shared between calls.
  Attempt attempt(settings, options);
  return attempt.Run(failure);
}

}  // namespace velmor::db::net
