#pragma once
// Locating the one PEM block (RFC 7468) both crypto backends accept. Only the
// framing is checked here; the platform library decodes the Base64 and DER.
#include <string_view>

namespace velmor::crypto {

enum class PemKind { spki, pkcs1 };

struct PemBlock {
  PemKind kind = PemKind::spki;
  std::string_view base64;  // text between the BEGIN and END lines
  std::string_view whole;   // from "-----BEGIN" through the END line's dashes
};

// Finds the first "-----BEGIN PUBLIC KEY-----" or "-----BEGIN RSA PUBLIC
// KEY-----" block and its matching END line. Empty error on success.
std::string_view FindPublicKeyPem(std::string_view text, PemBlock& block);

}  // namespace velmor::crypto
