/*
 * Resolves a host name to one IPv4 address with getaddrinfo. The resolver's error codes are mapped
 * to not_found or failed, and both the code and its text are kept.
 */
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "dbclient/net/NameLookup.h"

namespace velmor::db::net {

LookupResult ResolveIPv4Blocking(const Text& host) {
  LookupResult result;
  addrinfo hints{};
  hints.ai_family = AF_INET;  // IPv4 only
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const std::string name = ToUtf8(host);
  const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (rc != 0) {
    result.osError = rc;
    switch (rc) {
      // Codes meaning the name has no address count as not found; some of these codes exist only
      // on certain platforms. Every other code is a failure.
      case EAI_NONAME:
#ifdef EAI_NODATA
      case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
      case EAI_ADDRFAMILY:
#endif
        result.status = LookupStatus::not_found;
        break;
      default:
        result.status = LookupStatus::failed;
        break;
    }
    // EAI_SYSTEM means the real cause is in errno, which gai_strerror would not describe.
    result.osText = rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
    return result;
  }
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    std::memcpy(result.address.octets.data(), &in->sin_addr.s_addr, 4);
    result.status = LookupStatus::found;  // the first address is the one used
    break;
  }
  freeaddrinfo(found);
  // A lookup can succeed yet yield no usable AF_INET entry; that still ends as not_found.
  if (result.status != LookupStatus::found) {
    result.status = LookupStatus::not_found;
    result.osText = "no IPv4 address";
  }
  return result;
}

}  // namespace velmor::db::net
