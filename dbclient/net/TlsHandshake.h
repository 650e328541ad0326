#pragma once
// The TLS handshake as a machine of the connection: it hands the TLS
// client the records that arrive and passes on the records it writes, so
// that Exchange drives it over the bare socket or the proxy's tunnel as it
// drives the tunnel and the login. The certificate's verdict is not judged
// here: the handshake is done when the TLS client says so, and the caller
// reads the verdict from Info().
#include "dbclient/Machine.h"
#include "dbclient/tls/TlsClient.h"

namespace velmor::db::net {

class TlsHandshake final : public Machine {
 public:
  explicit TlsHandshake(tls::TlsClient& client) : client_(client) {}

  MachineStep Feed(std::span<const std::uint8_t> received) override;
  Stage CurrentStage() const noexcept override { return Stage::tls_handshake; }

 private:
  tls::TlsClient& client_;
  bool over_ = false;
};

}  // namespace velmor::db::net
