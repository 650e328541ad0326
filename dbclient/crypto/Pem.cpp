/*
 * Finds the first RSA public-key PEM block in a text and checks the sizes an RSA-OAEP encryption
 * depends on. Each check returns an empty text when it passes and an English reason otherwise,
 * which the caller reports as the error.
 */
#include "dbclient/crypto/Pem.h"

#include "dbclient/crypto/Crypto.h"

namespace velmor::crypto {
namespace {

// One PEM label the search accepts, and the kind it marks the block as.
struct Label {
  PemKind kind;
  std::string_view begin;
  std::string_view end;
};

constexpr Label kLabels[] = {
    {PemKind::spki, "-----BEGIN PUBLIC KEY-----", "-----END PUBLIC KEY-----"},
    {PemKind::pkcs1, "-----BEGIN RSA PUBLIC KEY-----", "-----END RSA PUBLIC KEY-----"},
};

}  // namespace

std::string_view FindPublicKeyPem(std::string_view text, PemBlock& block) {
  // The length limit is checked before any search, so oversized input is refused without scanning
  // it.
  if (text.size() > kMaxPemSize) return "the PEM public key is too long";
  std::size_t first = std::string_view::npos;
  const Label* found = nullptr;
  // Chooses the label whose BEGIN line comes earliest; a label that is absent gives npos, which is
  // never less than `first`. For example, an RSA PUBLIC KEY line at offset 10 and a PUBLIC KEY
  // line at offset 500 give pkcs1.
  for (const Label& label : kLabels) {
    std::size_t at = text.find(label.begin);
    if (at < first) {
      first = at;
      found = &label;
    }
  }
  if (found == nullptr) {
    // A BEGIN line is present but carries neither accepted label.
    if (text.find("-----BEGIN ") != std::string_view::npos) {
      return "the PEM text holds no public key (expected BEGIN PUBLIC KEY or BEGIN RSA PUBLIC KEY)";
    }
    return "the public key is not PEM text";
  }
  std::size_t bodyStart = first + found->begin.size();
  // Only the chosen label's own END line is searched for, and only after its BEGIN line.
  std::size_t endAt = text.find(found->end, bodyStart);
  if (endAt == std::string_view::npos) return "the PEM public key has no END line";
  block.kind = found->kind;
  // With BEGIN PUBLIC KEY at 0 (26 characters) and END at 100, base64 covers offsets 26 to 99,
  // line breaks included, and whole covers 0 to 123.
  block.base64 = text.substr(bodyStart, endAt - bodyStart);
  block.whole = text.substr(first, endAt + found->end.size() - first);
  // An empty view means success and `block` is filled; after any failure `block` is left as it
  // was.
  return {};
}

std::string KeySizeProblem(unsigned bits) {
  // Both limits are inclusive, so keys of exactly 1024 or 16384 bits pass.
  if (bits >= kMinRsaBits && bits <= kMaxRsaBits) return {};
  return "the RSA key has " + std::to_string(bits) + " bits, outside " + std::to_string(kMinRsaBits) + ".." +
         std::to_string(kMaxRsaBits);
}

std::string_view OaepFitProblem(std::size_t messageSize, std::size_t keyBytes) {
  // RFC 8017 7.1.1: mLen <= k - 2hLen - 2, with hLen = 20 for SHA-1.
  if (messageSize + 2 * 20 + 2 <= keyBytes) return {};
  return "the password is too long for the server's RSA key";
}

}  // namespace velmor::crypto
