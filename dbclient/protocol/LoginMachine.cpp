#include "dbclient/protocol/LoginMachine.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "dbclient/crypto/Crypto.h"
#include "dbclient/protocol/AuthMoreData.h"
#include "dbclient/protocol/AuthSwitchRequest.h"
#include "dbclient/protocol/Capabilities.h"
#include "dbclient/protocol/ErrPacket.h"
#include "dbclient/protocol/Frame.h"
#include "dbclient/protocol/HandshakeResponse.h"
#include "dbclient/protocol/OkPacket.h"
#include "dbclient/protocol/PasswordScramble.h"
#include "dbclient/protocol/ServerText.h"

namespace velmor::db::protocol {
namespace {

constexpr std::string_view kNativePassword = "mysql_native_password";
constexpr std::string_view kCachingSha2Password = "caching_sha2_password";
constexpr std::string_view kSha256Password = "sha256_password";

enum class AuthMethod { native_password, caching_sha2_password, sha256_password };

std::optional<AuthMethod> MethodNamed(std::string_view name) {
  if (name == kNativePassword) return AuthMethod::native_password;
  if (name == kCachingSha2Password) return AuthMethod::caching_sha2_password;
  if (name == kSha256Password) return AuthMethod::sha256_password;
  return std::nullopt;
}

std::string_view NameOf(AuthMethod m) {
  switch (m) {
    case AuthMethod::native_password:
      return kNativePassword;
    case AuthMethod::caching_sha2_password:
      return kCachingSha2Password;
    case AuthMethod::sha256_password:
      return kSha256Password;
  }
  return kNativePassword;
}

// caching_sha2_password's one-byte messages ("Caching_sha2_password information").
constexpr std::uint8_t kFastAuthSuccess = 0x03;
constexpr std::uint8_t kPerformFullAuthentication = 0x04;
constexpr std::uint8_t kRequestPublicKey = 0x02;
// sha256_password's public key request. MySQL 8 and 9 also act out this
// method for an account that does not exist, so that account names cannot
// be probed: without it an unknown user would never reach its 1045.
constexpr std::uint8_t kSha256RequestPublicKey = 0x01;

constexpr std::size_t kReceivedStartLength = 16;

// What we announce: 4.1 protocol with its secure password exchange and auth
// plugins, nothing else that changes the stream (CLIENT_SSL only when TLS is
// asked for, never CLIENT_COMPRESS) and never CLIENT_LOCAL_FILES, which
// would let the server ask for any file on this computer.
constexpr std::uint32_t kWantedCapabilities = kClientLongPassword | kClientLongFlag | kClientProtocol41 |
                                              kClientTransactions | kClientSecureConnection | kClientPluginAuth;

}  // namespace

struct LoginMachine::Impl {
  LoginParams params;
  LoginState state = LoginState::read_greeting;
  std::vector<std::uint8_t> inbox;
  std::optional<Greeting> greeting;
  std::uint8_t sequence = 0;  // id of the next packet, whichever side sends it
  AuthMethod method = AuthMethod::native_password;
  std::vector<std::uint8_t> scramble;
  bool switched = false;
  bool sawMoreData = false;
  ConnectFailure failure;
  // What the server's side said first, for a greeting that is not one: an
  // HTTP, TLS or SSH service tells itself apart from a garbled greeting.
  std::string receivedStart;
  std::vector<StepEvent> finished;  // completed during the current Feed

  // Outcome of handling one packet.
  enum class Next { wait, reply, done, fail, secure };

  Stage CurrentStage() const {
    if (state == LoginState::ssl_request) return Stage::tls_handshake;
    return greeting ? Stage::login : Stage::greeting;
  }

  Next Fail(Cause cause, std::string message) {
    failure = ConnectFailure{};
    failure.stage = CurrentStage();
    failure.cause = cause;
    failure.clientMessage = Scrubbed(std::move(message));
    if (failure.stage == Stage::greeting && cause == Cause::protocol_violation) failure.receivedStart = receivedStart;
    state = LoginState::failed;
    return Next::fail;
  }

  Next Violation(const std::string& what) { return Fail(Cause::protocol_violation, "protocol error: " + what); }

  // A server's own text must not carry the password back to us (a server
  // that obtained it through full authentication could echo it).
  std::string Scrubbed(std::string text) const {
    params.password.MaskIn(text);
    return text;
  }

  // A server text for our message: no password, printable, bounded.
  std::string ServerText(std::string_view text, std::size_t limit) const {
    return Printable(Scrubbed(std::string(text)), limit);
  }

  Next ServerError(std::span<const std::uint8_t> payload) {
    Parsed<ErrPacket> err = ParseErrPacket(payload);
    if (!err) return Violation(err.Error());
    const std::string message = Scrubbed(err->message);
    std::string text = greeting ? "server refused the login: " : "server refused the connection: ";
    text += std::to_string(err->code);
    if (!err->sqlState.empty()) text += " (" + ServerText(err->sqlState, 5) + ")";
    if (!message.empty()) text += " " + ServerText(message, 512);
    Fail(Cause::server_error, std::move(text));
    failure.serverErrorCode = err->code;
    failure.sqlState = Scrubbed(err->sqlState);
    failure.serverMessage = message;
    return Next::fail;
  }

  void Send(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> payload) {
    AppendFrame(out, sequence, payload);  // login packets are far below the frame limit
    ++sequence;
  }

  // The first message of a method, for the handshake response or after a
  // switch; on failure why, else empty.
  std::string FirstResponse(std::vector<std::uint8_t>& response) {
    std::span<const std::uint8_t, kScrambleLength> nonce(scramble.data(), kScrambleLength);
    switch (method) {
      case AuthMethod::native_password:
        if (NativePasswordResponse(params.password.Reveal(), nonce, response)) return {};
        break;
      case AuthMethod::caching_sha2_password:
        if (CachingSha2Response(params.password.Reveal(), nonce, response)) return {};
        break;
      case AuthMethod::sha256_password: {
        // Inside TLS the password itself, NUL-terminated. Without TLS it
        // may only travel RSA-encrypted: with the pinned key at once,
        // otherwise once the server has sent its own.
        if (params.tls) {
          ClearPassword(response);
          return {};
        }
        if (params.pinnedPublicKeyPem.empty()) {
          response.assign(1, kSha256RequestPublicKey);
          return {};
        }
        crypto::RsaResult rsa = RsaEncryptedPassword(params.password.Reveal(), nonce, params.pinnedPublicKeyPem);
        if (!rsa.Ok()) return "cannot encrypt the password for the server: " + rsa.error;
        response = std::move(rsa.cipher);
        return {};
      }
    }
    return "hashing the password failed";
  }

  // The password as sent inside TLS: its bytes and a NUL. A secret, wiped by
  // whoever sends it.
  void ClearPassword(std::vector<std::uint8_t>& out) const {
    const std::string_view password = params.password.Reveal();
    out.assign(password.begin(), password.end());
    out.push_back(0);
  }

  StepEvent GreetingEvent(const Greeting& g) const {
    StepEvent e;
    e.stage = Stage::greeting;
    e.serverVersion = Scrubbed(g.serverVersion);
    e.authPlugin = Scrubbed(g.authPluginName);
    e.detail = "server " + e.serverVersion + ", protocol " + std::to_string(g.protocolVersion) + ", connection id " +
               std::to_string(g.connectionId) + ", auth plugin " +
               (e.authPlugin.empty() ? std::string("(none)") : e.authPlugin);
    return e;
  }

  StepEvent LoginEvent() const {
    StepEvent e;
    e.stage = Stage::login;
    e.detail = "logged in as " + params.user + (params.database.empty() ? "" : " to " + params.database) +
               (params.tls ? " inside TLS" : "");
    return e;
  }

  Next OnGreeting(std::span<const std::uint8_t> payload, std::vector<std::uint8_t>& out) {
    if (payload[0] == kErrHeader) return ServerError(payload);
    Parsed<Greeting> parsed = ParseGreeting(payload);
    if (!parsed) return Violation(parsed.Error());
    const Greeting& g = parsed.Value();
    if ((g.capabilities & kClientProtocol41) == 0 || (g.capabilities & kClientSecureConnection) == 0) {
      return Violation("the server does not speak the 4.1 protocol with secure password exchange "
                       "(CLIENT_PROTOCOL_41, CLIENT_SECURE_CONNECTION); MySQL 4.1 or later is needed");
    }
    if (!params.database.empty() && (g.capabilities & kClientConnectWithDb) == 0) {
      return Violation("the server cannot open a database at login (no CLIENT_CONNECT_WITH_DB)");
    }
    if (g.scramble.size() < kScrambleLength) {
      return Violation("the greeting's scramble is " + std::to_string(g.scramble.size()) + " bytes, " +
                       std::to_string(kScrambleLength) + " are needed");
    }
    greeting = std::move(parsed).Value();
    finished.push_back(GreetingEvent(*greeting));
    scramble.assign(greeting->scramble.begin(), greeting->scramble.begin() + kScrambleLength);
    // Start with the server's default method when we speak it; otherwise
    // with ours, and the server asks for a switch if the account needs one.
    // sha256_password only after a switch: its encrypted password (as
    // long as the key) does not fit the login request's one-byte length,
    // while a switch response carries it whole.
    const bool pluginAuth = (greeting->capabilities & kClientPluginAuth) != 0;
    method = AuthMethod::native_password;
    if (pluginAuth) {
      if (auto m = MethodNamed(greeting->authPluginName); m && *m != AuthMethod::sha256_password) method = *m;
    }
    if (params.tls) return SendSslRequest(out);
    return SendLogin(out);
  }

  std::uint32_t Capabilities() const {
    std::uint32_t c = kWantedCapabilities & greeting->capabilities;
    c |= kClientProtocol41 | kClientSecureConnection;
    if (!params.database.empty()) c |= kClientConnectWithDb;
    if (params.tls) c |= kClientSsl;
    return c;
  }

  // Protocol::SSLRequest: the login request's first 32 bytes with
  // CLIENT_SSL, sequence 1; the TLS handshake follows at once.
  Next SendSslRequest(std::vector<std::uint8_t>& out) {
    if ((greeting->capabilities & kClientSsl) == 0) {
      Fail(Cause::tls_not_offered, "the server does not offer TLS (no CLIENT_SSL in its greeting)");
      failure.stage = Stage::tls_handshake;
      return Next::fail;
    }
    std::vector<std::uint8_t> payload;
    const std::uint32_t values[] = {Capabilities(), kMaxPacketSizeAnnounced};
    for (const std::uint32_t v : values) {
      for (int i = 0; i < 4; ++i) payload.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
    }
    payload.push_back(kUtf8mb4GeneralCi);
    payload.insert(payload.end(), 23, std::uint8_t{0});
    Send(out, payload);
    state = LoginState::ssl_request;
    return Next::secure;
  }

  Next SendLogin(std::vector<std::uint8_t>& out) {
    if (params.password.Reveal().find('\0') != std::string_view::npos) {
      return Violation("the password contains a NUL character, which the login cannot carry");
    }
    std::vector<std::uint8_t> auth;
    if (std::string why = FirstResponse(auth); !why.empty()) return Fail(Cause::crypto_error, std::move(why));
    HandshakeResponse r;
    r.capabilities = Capabilities();
    r.user = params.user;
    r.authResponse = auth;
    r.database = params.database;
    r.pluginName = NameOf(method);
    std::vector<std::uint8_t> payload;
    std::string why = BuildHandshakeResponse(r, payload);
    WipeMemory(auth.data(), auth.size());
    if (!why.empty()) return Violation(why + ", which the login request cannot carry");
    Send(out, payload);
    WipeMemory(payload.data(), payload.size());
    state = LoginState::send_login;
    return Next::reply;
  }

  Next OnAuthSwitch(std::span<const std::uint8_t> payload, std::vector<std::uint8_t>& out) {
    if (switched) return Violation("the server asked for a second authentication method switch");
    Parsed<AuthSwitchRequest> req = ParseAuthSwitchRequest(payload);
    if (!req) return Violation(req.Error());
    switched = true;
    const std::string name = ServerText(req->pluginName, 64);
    if (req->oldPassword) {
      return Fail(Cause::unsupported_auth,
                  "the server asked for mysql_old_password (pre-4.1 password hashing), which this client refuses");
    }
    if (req->pluginName == "mysql_clear_password" || req->pluginName == "dialog") {
      return Fail(Cause::unsupported_auth, "the server asked for " + name +
                                               ", which would send the password in clear text; refused");
    }
    auto m = MethodNamed(req->pluginName);
    if (!m) {
      return Fail(Cause::unsupported_auth,
                  "the server asked for the authentication method " + name + ", which this client does not support");
    }
    if (req->data.size() < kScrambleLength) {
      return Violation("the auth switch request's scramble is " + std::to_string(req->data.size()) + " bytes, " +
                       std::to_string(kScrambleLength) + " are needed");
    }
    method = *m;
    scramble.assign(req->data.begin(), req->data.begin() + kScrambleLength);
    std::vector<std::uint8_t> response;
    if (std::string why = FirstResponse(response); !why.empty()) return Fail(Cause::crypto_error, std::move(why));
    Send(out, response);  // Protocol::AuthSwitchResponse: string<EOF> auth data
    WipeMemory(response.data(), response.size());
    state = LoginState::auth_switch;
    return Next::reply;
  }

  Next SendEncryptedPassword(std::string_view pem, std::vector<std::uint8_t>& out) {
    std::span<const std::uint8_t, kScrambleLength> nonce(scramble.data(), kScrambleLength);
    crypto::RsaResult rsa = RsaEncryptedPassword(params.password.Reveal(), nonce, pem);
    if (!rsa.Ok()) return Fail(Cause::crypto_error, "cannot encrypt the password for the server: " + rsa.error);
    Send(out, rsa.cipher);
    state = LoginState::send_encrypted_password;
    return Next::reply;
  }

  Next OnMoreData(std::span<const std::uint8_t> payload, std::vector<std::uint8_t>& out) {
    const bool awaitingKey =
        method == AuthMethod::sha256_password && params.pinnedPublicKeyPem.empty() && !params.tls;
    if (method != AuthMethod::caching_sha2_password && !awaitingKey) {
      return Violation("the server sent auth more data during " + std::string(NameOf(method)));
    }
    if (sawMoreData) return Violation("the server sent auth more data twice");
    sawMoreData = true;
    Parsed<AuthMoreData> more = ParseAuthMoreData(payload);
    if (!more) return Violation(more.Error());
    if (awaitingKey) {
      // sha256_password's public key response: the PEM, as the data.
      const std::string pem(more->data.begin(), more->data.end());
      return SendEncryptedPassword(pem, out);
    }
    const std::vector<std::uint8_t>& data = more->data;
    if (data.size() == 1 && data[0] == kFastAuthSuccess) {
      state = LoginState::auth_more_data;
      return Next::wait;
    }
    if (data.size() == 1 && data[0] == kPerformFullAuthentication) {
      if (params.tls) {
        // Inside TLS the password itself, as the protocol allows there.
        std::vector<std::uint8_t> password;
        ClearPassword(password);
        Send(out, password);
        WipeMemory(password.data(), password.size());
        state = LoginState::send_encrypted_password;
        return Next::reply;
      }
      // Without TLS the password may only travel RSA-encrypted. The key is
      // the pinned one when given; otherwise the server's own, asked for.
      if (!params.pinnedPublicKeyPem.empty()) return SendEncryptedPassword(params.pinnedPublicKeyPem, out);
      const std::uint8_t request[] = {kRequestPublicKey};
      Send(out, request);
      state = LoginState::request_public_key;
      return Next::reply;
    }
    return Violation("unexpected caching_sha2_password data from the server (" + std::to_string(data.size()) +
                     " bytes, first " + Hex(data[0]) + ")");
  }

  Next OnPublicKey(std::span<const std::uint8_t> payload, std::vector<std::uint8_t>& out) {
    if (payload[0] == kErrHeader) return ServerError(payload);
    if (payload[0] != kAuthMoreDataHeader) {
      return Violation("the server answered the public key request with a packet of type " + Hex(payload[0]));
    }
    Parsed<AuthMoreData> more = ParseAuthMoreData(payload);
    if (!more) return Violation(more.Error());
    const std::string pem(more->data.begin(), more->data.end());
    return SendEncryptedPassword(pem, out);
  }

  // The server's answer to our login, a switch response or fast auth data.
  Next OnAuthResult(std::span<const std::uint8_t> payload, std::vector<std::uint8_t>& out) {
    const std::uint8_t type = payload[0];
    if (type == kOkHeader) {
      Parsed<OkPacket> ok = ParseOkPacket(payload);
      if (!ok) return Violation(ok.Error());
      state = LoginState::done;
      return Next::done;
    }
    if (type == kErrHeader) return ServerError(payload);
    const bool midExchange = state == LoginState::send_login || state == LoginState::auth_switch;
    if (midExchange && type == kAuthSwitchHeader) return OnAuthSwitch(payload, out);
    if (midExchange && type == kAuthMoreDataHeader) return OnMoreData(payload, out);
    if (type == kAuthSwitchHeader) {
      return Violation("the server asked for an authentication method switch after more data");
    }
    return Violation("unexpected packet of type " + Hex(type) + " where OK or ERR was due");
  }

  Next OnPacket(std::span<const std::uint8_t> payload, std::vector<std::uint8_t>& out) {
    if (payload.empty()) return Violation("the server sent an empty packet");
    switch (state) {
      case LoginState::read_greeting:
        return OnGreeting(payload, out);
      case LoginState::ssl_request:
        return Violation("the server spoke before the TLS handshake");
      case LoginState::request_public_key:
        return OnPublicKey(payload, out);
      case LoginState::send_login:
      case LoginState::auth_switch:
      case LoginState::auth_more_data:
      case LoginState::send_encrypted_password:
        return OnAuthResult(payload, out);
      case LoginState::done:
      case LoginState::failed:
        break;
    }
    return Violation("a packet arrived after the login ended");
  }

  MachineStep Feed(std::span<const std::uint8_t> received) {
    MachineStep step;
    if (state == LoginState::failed) {
      step.kind = StepKind::failed;
      step.failure = failure;
      return step;
    }
    if (state == LoginState::done) {
      if (received.empty()) {
        step.kind = StepKind::done;
        return step;
      }
      Violation(std::to_string(received.size()) + " bytes arrived after the server accepted the login");
      return Feed({});
    }
    if (state == LoginState::ssl_request) {
      // TLS is on now: the login goes inside it.
      if (!received.empty() || !inbox.empty()) {
        Violation("the server spoke before the TLS handshake");
        return Feed({});
      }
      if (SendLogin(step.toSend) == Next::fail) {
        step.kind = StepKind::failed;
        step.failure = failure;
      }
      return Finish(step);
    }
    if (receivedStart.size() < kReceivedStartLength) {
      const std::size_t take = std::min(kReceivedStartLength - receivedStart.size(), received.size());
      receivedStart.append(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(take));
    }
    inbox.insert(inbox.end(), received.begin(), received.end());
    while (true) {
      Frame frame = ReadFrame(inbox, kMaxLoginPacket);
      if (frame.status == FrameStatus::incomplete) return Finish(step);
      Next next = Next::fail;
      if (frame.status == FrameStatus::error) {
        Violation(frame.error);
      } else if (frame.sequenceId != sequence) {
        Violation("packet out of order: sequence id " + std::to_string(frame.sequenceId) + ", expected " +
                  std::to_string(sequence));
      } else {
        ++sequence;
        next = OnPacket(frame.payload, step.toSend);
        inbox.erase(inbox.begin(), inbox.begin() + static_cast<std::ptrdiff_t>(frame.consumed));
      }
      if (next == Next::wait) continue;
      if (next != Next::fail && !inbox.empty()) {
        // The server may not speak before it has read our reply, and nothing
        // follows the final OK.
        Violation(std::to_string(inbox.size()) + (next == Next::done ? " bytes arrived after the final OK"
                                                                     : " bytes arrived before our reply was sent"));
        next = Next::fail;
      }
      if (next == Next::fail) {
        WipeMemory(step.toSend.data(), step.toSend.size());
        step.toSend.clear();
        inbox.clear();
        step.kind = StepKind::failed;
        step.failure = failure;
      } else if (next == Next::done) {
        step.kind = StepKind::done;
        finished.push_back(LoginEvent());
      } else if (next == Next::secure) {
        step.kind = StepKind::secure;
      }
      return Finish(step);
    }
  }

  // Hands the stages completed during this call to the step.
  MachineStep& Finish(MachineStep& step) {
    step.finished = std::move(finished);
    finished.clear();
    return step;
  }
};

LoginMachine::LoginMachine(LoginParams params) : impl_(std::make_unique<Impl>()) {
  impl_->params = std::move(params);
}

LoginMachine::~LoginMachine() = default;

MachineStep LoginMachine::Feed(std::span<const std::uint8_t> received) { return impl_->Feed(received); }

LoginState LoginMachine::State() const noexcept { return impl_->state; }

Stage LoginMachine::CurrentStage() const noexcept { return impl_->CurrentStage(); }

const Greeting* LoginMachine::ServerGreeting() const noexcept {
  return impl_->greeting ? &*impl_->greeting : nullptr;
}

std::vector<std::uint8_t> BuildComQuit() {
  std::vector<std::uint8_t> packet;
  const std::uint8_t comQuit[] = {0x01};  // COM_QUIT
  AppendFrame(packet, 0, comQuit);
  return packet;
}

}  // namespace velmor::db::protocol
