#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

namespace velmor::db::net {

// WSAStartup once per process, on first use; Winsock stays loaded until the
// process ends (WSACleanup would race the abandoned lookup thread).
bool EnsureWinsock();

// FormatMessageW's English-or-system text for a WSA error, as UTF-8.
std::string WinsockErrorText(int error);

}  // namespace velmor::db::net
