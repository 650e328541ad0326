#pragma once
// What a TLS handshake found, as rows every format reads: the protocol, the
// cipher, the server's certificate, how it was verified and the result.
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/Wording.h"
#include "dbclient/tls/TlsClient.h"

namespace velmor::cli {

struct TlsFact {
  std::string_view key;  // JSON's field name, stable
  Words8 label;          // the text report's
  std::string value;     // one line, the facts' own words (names of the certificate as sent)
};

std::vector<TlsFact> TlsFacts(const db::tls::HandshakeInfo& info, Language language);

// The verdict's stable name ("trusted", "untrusted_issuer", "expired", ...).
std::string_view VerdictName(db::tls::Verdict verdict);

}  // namespace velmor::cli
