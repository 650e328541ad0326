#pragma once
// IPv4 name lookup with a deadline that holds even when the system resolver
// stalls: getaddrinfo / GetAddrInfoW cannot be cancelled or given a time
// limit, so it runs on a helper thread and we stop waiting at the deadline.
// The abandoned thread finishes on its own and frees what it holds.
#include <chrono>
#include <string>

#include "common/Text.h"
#include "dbclient/net/Ipv4Address.h"

namespace velmor::db::net {

enum class LookupStatus {
  found,      // `address` is the first IPv4 address
  not_found,  // the resolver answered: no such host, or no IPv4 address
  failed,     // the resolver could not answer (server failure, no resolver, ...)
  timed_out,  // the deadline passed first
};

struct LookupResult {
  LookupStatus status = LookupStatus::failed;
  Ipv4Address address;
  int osError = 0;     // EAI_* (POSIX) or WSA error (Windows); 0 when none
  std::string osText;  // the resolver's own words for osError, English
};

LookupResult LookupIPv4(TextView host, std::chrono::steady_clock::time_point deadline);

// The platform's blocking lookup (getaddrinfo / GetAddrInfoW, AF_INET, first
// address). Called on the helper thread only.
LookupResult ResolveIPv4Blocking(const Text& host);

}  // namespace velmor::db::net
