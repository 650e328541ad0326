#pragma once
// A certificate's fields as HandshakeInfo reports them, the same text the
// POSIX backend prints from OpenSSL: names in RFC 4514 order and escaping
// (most specific first, "CN=db.example,O=Maker"), dates in UTC as
// "2026-01-31T12:00:00Z", the fingerprint as upper-case hex pairs with ':'.
#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

#include "dbclient/crypto/Crypto.h"

namespace velmor::db::tls {

std::string NameText(const CERT_NAME_BLOB& name);
// DNS names as they are, IP addresses as text (dotted IPv4, RFC 5952 IPv6).
std::vector<std::string> AlternativeNames(PCCERT_CONTEXT cert);
std::string TimeText(const FILETIME& time);
std::string Fingerprint(const crypto::Sha256Digest& digest);

}  // namespace velmor::db::tls
