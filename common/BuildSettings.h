#pragma once
// What the program has built in, from the VELMORCHECK_* build settings.
// Two libraries carry it: velmor_settings (the shipped values) and
// velmor_settings_loopback (the test peers on loopback, tests only).
#include <cstdint>
#include <string_view>

namespace velmor {

struct BuildSettings {
  std::u16string_view serverHost;
  std::u16string_view serverIp;
  std::uint16_t serverPort;
  std::u16string_view dbUser;
  std::u16string_view dbPassword;
  std::u16string_view dbName;
  std::string_view serverPublicKeyPem;  // empty: ask the server for its key
  bool tlsRequired;                     // log in over TLS only (VELMORCHECK_TLS=required)
  std::string_view serverCaPem;         // the CA that must have issued the server's certificate; empty: the system's
};

const BuildSettings& GetBuildSettings();

}  // namespace velmor
