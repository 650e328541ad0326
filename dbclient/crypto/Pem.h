#pragma once
// What both crypto backends check alike: the one PEM block (RFC 7468) they
// accept, and the key's and the message's sizes. Only the framing is checked
// here; the platform library decodes the Base64 and DER.
#include <cstddef>
#include <string>
#include <string_view>

namespace velmor::crypto {

enum class PemKind { spki, pkcs1 };

struct PemBlock {
  PemKind kind = PemKind::spki;
  std::string_view base64;  // text between the BEGIN and END lines
  std::string_view whole;   // from "-----BEGIN" through the END line's dashes
};

// Finds the first "-----BEGIN PUBLIC KEY-----" or "-----BEGIN RSA PUBLIC
// KEY-----" block and its matching END line, in a text of at most
// kMaxPemSize. Empty error on success.
std::string_view FindPublicKeyPem(std::string_view text, PemBlock& block);

// Why a key of `bits` is refused (outside kMinRsaBits..kMaxRsaBits); empty
// when it is not.
std::string KeySizeProblem(unsigned bits);

// Why a message of `messageSize` bytes does not fit OAEP with SHA-1 under a
// key of `keyBytes`; empty when it does.
std::string_view OaepFitProblem(std::size_t messageSize, std::size_t keyBytes);

}  // namespace velmor::crypto
