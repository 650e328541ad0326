#pragma once
// Server packets for scripted peers.
#include <string>

namespace velmor::test {

// Protocol::HandshakeV10 as MariaDB 10.11.19 (Debian 12, mariadb-server
// 1:10.11.19-0+deb12u1) sent it on loopback, captured through tinyproxy:
// protocol 10, "5.5.5-10.11.19-MariaDB-0+deb12u1", mysql_native_password.
inline const std::string kGreeting(
    "d\x00\x00\x00\x0a"
    "5.5.5-10.11.19-MariaDB-0+deb12u1\x00"
    "\x0b\x00\x00\x00R2@,Zb^/\x00\xfe\xf7\x08\x02\x00\xff\x81\x15\x00\x00\x00\x00\x00\x00\x1d\x00\x00\x00"
    "pf1^hpz6;deO\x00mysql_native_password\x00",
    104);

// OK_Packet answering the HandshakeResponse41 (sequence id 2).
inline const std::string kLoginOk("\x07\x00\x00\x02\x00\x00\x00\x02\x00\x00\x00", 11);

// ERR_Packet with SQL state answering the login (sequence id 2).
inline std::string LoginErr(std::uint16_t code, const std::string& state, const std::string& text) {
  std::string payload = "\xff";
  payload.push_back(static_cast<char>(code & 0xFF));
  payload.push_back(static_cast<char>(code >> 8));
  payload += "#" + state + text;
  std::string packet;
  packet.push_back(static_cast<char>(payload.size() & 0xFF));
  packet.push_back(static_cast<char>((payload.size() >> 8) & 0xFF));
  packet.push_back(static_cast<char>(payload.size() >> 16));
  packet.push_back('\x02');
  return packet + payload;
}

// COM_QUIT as the client must send it: sequence id 0, payload 0x01.
inline const std::string kComQuit("\x01\x00\x00\x00\x01", 5);

}  // namespace velmor::test
