#pragma once
// One TLS client connection as a machine that never touches a socket: the
// caller hands it the bytes the peer sent and writes out the bytes it
// returns, so that it runs on a bare socket and inside an HTTP CONNECT
// tunnel alike (OpenSSL's memory BIOs, SChannel's InitializeSecurityContext
// with the caller's buffers). On POSIX it is OpenSSL's libssl, opened only
// when TLS is asked for (posix/TlsClient.cpp); on Windows SChannel
// (win32/TlsClient.cpp). CMake picks one; nothing here is hand-written TLS.
//
// The handshake never fails on the certificate: it completes, the
// certificate and the verification's verdict are reported in HandshakeInfo,
// and the caller decides (and closes without sending a byte of its own when
// the verdict is not `trusted`). So an administrator sees who answered in
// the server's place.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace velmor::db::tls {

using Bytes = std::span<const std::uint8_t>;

struct TlsPolicy {
  // PEM text of the CA certificate(s) that must have issued the server's
  // certificate; empty: the system's trust store.
  std::string caPem;
  // The name the certificate must carry (subject alternative names, RFC
  // 6125): the server's host name as configured. A literal IPv4 address is
  // matched against the IP address entries.
  std::string hostName;
};

enum class Verdict {
  trusted,           // chain to the expected issuer, valid now, for hostName
  untrusted_issuer,  // the chain does not lead to the expected CA (pinned or the system's)
  expired,           // the server's certificate's notAfter is past
  not_yet_valid,     // its notBefore is still to come
  name_mismatch,     // valid and trusted, but not for hostName
  other,             // anything else the library refused (bad signature, revoked, ...)
};

struct Certificate {
  std::string subject;             // one line, RFC 4514 order ("CN=db.example,O=...")
  std::string issuer;              // the same for the issuer
  std::vector<std::string> names;  // subject alternative names: DNS names and IP addresses
  std::string notBefore;           // UTC, "2026-01-31T12:00:00Z"
  std::string notAfter;
  std::string sha256;              // fingerprint of the DER, upper-case hex pairs joined by ':'
};

struct HandshakeInfo {
  std::string protocol;  // "TLSv1.2", "TLSv1.3"
  std::string cipher;    // the library's name of the negotiated suite
  Certificate certificate;
  bool pinnedCa = false;  // verified against TlsPolicy::caPem, not the system store
  Verdict verdict = Verdict::other;
  std::string verdictText;  // the library's own words for a verdict other than trusted, English
};

enum class Progress {
  need_more,  // write toSend (if any), then read and call again with what arrived
  done,       // established (write toSend first); HandshakeInfo is filled
  closed,     // the peer ended the TLS session (close_notify)
  failed,     // an alert or bytes that are not TLS; `problem` says which
};

struct Step {
  Progress progress = Progress::need_more;
  std::vector<std::uint8_t> toSend;  // records for the peer
  std::vector<std::uint8_t> plain;   // Decrypt: application data received
  std::string problem;               // failed: English, from the library; never a secret
  bool alertReceived = false;        // failed: the peer sent a fatal alert (it spoke TLS)
};

class TlsClient {
 public:
  TlsClient() = default;
  TlsClient(const TlsClient&) = delete;
  TlsClient& operator=(const TlsClient&) = delete;
  virtual ~TlsClient() = default;

  // The handshake. First call with nothing received: toSend is the
  // ClientHello. Bytes received past the handshake's end are kept and come
  // out of the first Decrypt.
  virtual Step Handshake(Bytes received) = 0;
  virtual const HandshakeInfo& Info() const = 0;

  // After `done`: application data to records. The plain text may be a
  // secret (a password sent inside TLS); the client keeps no copy of it.
  virtual std::vector<std::uint8_t> Encrypt(Bytes plain) = 0;
  // Records (or part of one) to application data; need_more while a record
  // is incomplete, with whatever plain text whole records gave.
  virtual Step Decrypt(Bytes received) = 0;
  // close_notify for the peer (empty if the session never got going).
  virtual std::vector<std::uint8_t> Close() = 0;
};

// A client for one connection, or nullptr with `problem` set when the
// platform's TLS library cannot be had (not installed, a CA that does not
// parse). Opens the library on first use only.
std::unique_ptr<TlsClient> NewTlsClient(const TlsPolicy& policy, std::string& problem);

}  // namespace velmor::db::tls
