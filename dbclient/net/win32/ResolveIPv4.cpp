/*
 * The Windows counterpart of the POSIX lookup. Winsock is started first, GetAddrInfoW takes the
 * UTF-16 host directly, and the first AF_INET address found is copied out.
 */
#include <cstring>

#include "dbclient/net/NameLookup.h"
#include "dbclient/net/win32/Winsock.h"

namespace velmor::db::net {

LookupResult ResolveIPv4Blocking(const Text& host) {
  LookupResult result;
  // Without a working WSAStartup no lookup can run, so this reports WSASYSNOTREADY as an OS
  // failure.
  if (!EnsureWinsock()) {
    result.status = LookupStatus::failed;
    result.osError = WSASYSNOTREADY;
    result.osText = WinsockErrorText(result.osError);
    return result;
  }
  ADDRINFOW hints{};
  hints.ai_family = AF_INET;  // IPv4 only
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  ADDRINFOW* found = nullptr;
  const int rc = GetAddrInfoW(reinterpret_cast<const wchar_t*>(host.c_str()), nullptr, &hints, &found);
  if (rc != 0) {
    result.osError = rc;
    // Only host-not-found and no-data mean the name has no address; other codes are failures.
    result.status = (rc == WSAHOST_NOT_FOUND || rc == WSANO_DATA) ? LookupStatus::not_found : LookupStatus::failed;
    result.osText = WinsockErrorText(rc);
    return result;
  }
  for (const ADDRINFOW* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    std::memcpy(result.address.octets.data(), &in->sin_addr.s_addr, 4);
    result.status = LookupStatus::found;  // the first address is the one used
    break;
  }
  FreeAddrInfoW(found);
  // The resolver can succeed yet return no IPv4 entry of sufficient length; that is reported as
  // not_found.
  if (result.status != LookupStatus::found) {
    result.status = LookupStatus::not_found;
    result.osText = "no IPv4 address";
  }
  return result;
}

}  // namespace velmor::db::net
