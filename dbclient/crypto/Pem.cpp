#include "dbclient/crypto/Pem.h"

namespace velmor::crypto {
namespace {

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
  std::size_t first = std::string_view::npos;
  const Label* found = nullptr;
  for (const Label& label : kLabels) {
    std::size_t at = text.find(label.begin);
    if (at < first) {
      first = at;
      found = &label;
    }
  }
  if (found == nullptr) {
    if (text.find("-----BEGIN ") != std::string_view::npos) {
      return "the PEM text holds no public key (expected BEGIN PUBLIC KEY or BEGIN RSA PUBLIC KEY)";
    }
    return "the public key is not PEM text";
  }
  std::size_t bodyStart = first + found->begin.size();
  std::size_t endAt = text.find(found->end, bodyStart);
  if (endAt == std::string_view::npos) return "the PEM public key has no END line";
  block.kind = found->kind;
  block.base64 = text.substr(bodyStart, endAt - bodyStart);
  block.whole = text.substr(first, endAt + found->end.size() - first);
  return {};
}

}  // namespace velmor::crypto
