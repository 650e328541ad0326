#include "dbclient/proxy/ConnectRequest.h"

#include <utility>

#include "dbclient/proxy/AnsiCodePage.h"
#include "dbclient/proxy/Base64.h"

namespace velmor::db::proxy {

std::optional<ConnectRequest> ConnectRequest::Build(TextView host, std::uint16_t port, TextView user,
                                                    const Secret& password, std::string& problem) {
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
  SecretBytes& out = request.bytes_;
  const bool authenticate = !user.empty();
  out.Append("CONNECT ");
  out.Append(*ansiHost);
  out.Append(":");
  out.Append(std::to_string(port));
  out.Append(authenticate ? " HTTP/1.1\r\n" : " HTTP/1.0\r\n");
  if (authenticate) {
    // RFC 7617 section 2: user-id ":" password, here always UTF-8
    // (section 2.1's charset), an empty password included.
    SecretBytes credentials(ToUtf8(user));
    credentials.Append(":");
    credentials.Append(password.Utf8().Reveal());
    const SecretBytes encoded = EncodeBase64(credentials.Bytes());
    out.Append("Proxy-Authorization: Basic ");
    out.Append(encoded.Reveal());
    out.Append("\r\n");
  }
  out.Append("\r\n");
  return request;
}

}  // namespace velmor::db::proxy
