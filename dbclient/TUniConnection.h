#pragma once
// The connection component: general and proxy settings, the connect string
// that replaces them, and Connect/Disconnect through the registered provider.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/Component.h"
#include "common/Secret.h"
#include "common/Text.h"
#include "dbclient/ConnectionSettings.h"
#include "dbclient/DbSession.h"
#include "dbclient/StepEvent.h"

namespace velmor::db {

class TUniConnection : public TComponent {
 public:
  TUniConnection();
  ~TUniConnection() override;  // an open session is closed

  // General settings.
  const Text& ProviderName() const noexcept { return settings_.providerName; }
  void SetProviderName(Text value) { settings_.providerName = std::move(value); }
  const Text& Server() const noexcept { return settings_.server; }
  void SetServer(Text value) { settings_.server = std::move(value); }
  std::int32_t Port() const noexcept { return settings_.port; }
  void SetPort(std::int32_t value) noexcept { settings_.port = value; }
  const Text& Database() const noexcept { return settings_.database; }
  void SetDatabase(Text value) { settings_.database = std::move(value); }
  const Text& Username() const noexcept { return settings_.username; }
  void SetUsername(Text value) { settings_.username = std::move(value); }
  const Secret& Password() const noexcept { return settings_.password; }
  void SetPassword(Secret value) { settings_.password = std::move(value); }
  bool LoginPrompt() const noexcept { return settings_.loginPrompt; }
  void SetLoginPrompt(bool value) noexcept { settings_.loginPrompt = value; }
  bool Pooling() const noexcept { return settings_.pooling; }
  void SetPooling(bool value) noexcept { settings_.pooling = value; }

  // Proxy settings.
  const Text& ProxyHostName() const noexcept { return settings_.proxy.hostName; }
  void SetProxyHostName(Text value) { settings_.proxy.hostName = std::move(value); }
  std::int32_t ProxyPort() const noexcept { return settings_.proxy.port; }
  void SetProxyPort(std::int32_t value) noexcept { settings_.proxy.port = value; }
  const Text& ProxyUserName() const noexcept { return settings_.proxy.userName; }
  void SetProxyUserName(Text value) { settings_.proxy.userName = std::move(value); }
  const Secret& ProxyPassword() const noexcept { return settings_.proxy.password; }
  void SetProxyPassword(Secret value) { settings_.proxy.password = std::move(value); }

  const ConnectionSettings& Settings() const noexcept { return settings_; }

  // Network time limits (15 s each unless changed); not settable through the
  // connect string.
  const TimeLimits& Limits() const noexcept { return options_.limits; }
  void SetLimits(const TimeLimits& limits) noexcept { options_.limits = limits; }

  // The server's RSA public key (PEM) for a full caching_sha2_password login
  // over this unencrypted connection. Empty: the server is asked for it. Not
  // settable through the connect string; it comes from the build.
  const std::string& ServerPublicKeyPem() const noexcept { return options_.serverPublicKeyPem; }
  void SetServerPublicKeyPem(std::string pem) { options_.serverPublicKeyPem = std::move(pem); }

  // Told of every stage of Connect as it finishes (for an administrator's
  // console check); the window sets none.
  void SetStepObserver(std::function<void(const StepEvent&)> observer) { options_.onStep = std::move(observer); }

  // What Connect does with the session after the login (a transfer, an
  // idle hold), each step reported and a failure thrown as any other; the
  // window asks for nothing.
  const SessionWork& AfterLogin() const noexcept { return options_.afterLogin; }
  void SetAfterLogin(SessionWork work) noexcept { options_.afterLogin = work; }

  // Replaces the settings from a connect string, all or nothing: a rejected
  // text throws ConnectStringRejected (a velmor::Exception whose message the
  // user is shown) and changes nothing.
  void SetConnectString(TextView text);

  // Opens a new session every time (an open one is closed first). Throws
  // DatabaseError for every failure; the connection is then not connected.
  void Connect();
  // Ends the session; does nothing when none is open. Never throws.
  void Disconnect() noexcept;
  bool Connected() const noexcept { return session_ != nullptr; }

 private:
  ConnectionSettings settings_;
  ConnectOptions options_;
  std::unique_ptr<DbSession> session_;
};

}  // namespace velmor::db
