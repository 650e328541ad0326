#include "dbclient/tls/TlsClient.h"

namespace velmor::db::tls {

std::unique_ptr<TlsClient> NewTlsClient(const TlsPolicy& policy, std::string& problem) {
  (void)policy;
  problem = "TLS is not built into this program";
  return nullptr;
}

}  // namespace velmor::db::tls
