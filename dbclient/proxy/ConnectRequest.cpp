#include "dbclient/proxy/ConnectRequest.h"

#include <utility>

#include "dbclient/proxy/AnsiCodePage.h"
#include "dbclient/proxy/Base64.h"

namespace velmor::db::proxy {

void WipeSecret(std::string& secret) noexcept {
  volatile char* p = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

std::optional<ConnectRequest> ConnectRequest::Build(TextView host, std::uint16_t port, TextView user,
                                                    TextView password, std::string& problem) {
  // The request-target of CONNECT is authority-form, uri-host ":" port
  // (RFC 9110 section 9.3.6, RFC 3986 section 3.2.2): blanks or control
  // characters would end the request line early or forge header lines.
  for (const char16_t c : host) {
    if (c <= u' ' || c == 0x7F) {
      problem = "the server host name contains blanks or control characters, which a CONNECT request cannot carry";
      return std::nullopt;
    }
  }
  if (host.empty()) {
    problem = "no server host name to ask the proxy for";
    return std::nullopt;
  }
  std::optional<std::string> ansiHost = ToAnsi(host);
  if (!ansiHost) {
    problem = "the server host name \"" + ToUtf8(host) +
              "\" cannot be written in the system's code page for the CONNECT request";
    return std::nullopt;
  }

  ConnectRequest request;
  std::string& out = request.bytes_;
  const bool authenticate = !user.empty();
  // Reserved once, so that no reallocation leaves a copy of the credentials
  // behind in freed memory: Base64 of at most 3 UTF-8 bytes per UTF-16 unit.
  out.reserve(64 + ansiHost->size() + (authenticate ? 48 + 4 * (user.size() + password.size() + 1) : 0));
  out.append("CONNECT ");
  out.append(*ansiHost);
  out.push_back(':');
  out.append(std::to_string(port));
  out.append(authenticate ? " HTTP/1.1\r\n" : " HTTP/1.0\r\n");
  if (authenticate) {
    // RFC 7617 section 2: user-id ":" password, here always UTF-8
    // (section 2.1's charset), an empty password included.
    std::string credentials = ToUtf8(user);
    credentials.push_back(':');
    std::string utf8Password = ToUtf8(password);
    credentials.append(utf8Password);
    WipeSecret(utf8Password);
    std::string encoded = EncodeBase64(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(credentials.data()), credentials.size()));
    WipeSecret(credentials);
    out.append("Proxy-Authorization: Basic ");
    out.append(encoded);
    out.append("\r\n");
    WipeSecret(encoded);
  }
  out.append("\r\n");
  return request;
}

ConnectRequest::ConnectRequest(ConnectRequest&& other) noexcept : bytes_(std::move(other.bytes_)) {
  WipeSecret(other.bytes_);
}

ConnectRequest& ConnectRequest::operator=(ConnectRequest&& other) noexcept {
  if (this != &other) {
    WipeSecret(bytes_);
    bytes_ = std::move(other.bytes_);
    WipeSecret(other.bytes_);
  }
  return *this;
}

ConnectRequest::~ConnectRequest() { WipeSecret(bytes_); }

std::span<const std::uint8_t> ConnectRequest::Bytes() const noexcept {
  return {reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()};
}

}  // namespace velmor::db::proxy
