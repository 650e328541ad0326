#pragma once
// Capability flags (MySQL client/server protocol, "Capabilities Flags").
#include <cstdint>

namespace velmor::db::protocol {

inline constexpr std::uint32_t kClientLongPassword = 0x00000001;  // CLIENT_LONG_PASSWORD (MariaDB: CLIENT_MYSQL)
inline constexpr std::uint32_t kClientLongFlag = 0x00000004;
inline constexpr std::uint32_t kClientConnectWithDb = 0x00000008;
inline constexpr std::uint32_t kClientCompress = 0x00000020;
inline constexpr std::uint32_t kClientLocalFiles = 0x00000080;
inline constexpr std::uint32_t kClientProtocol41 = 0x00000200;
inline constexpr std::uint32_t kClientSsl = 0x00000800;
inline constexpr std::uint32_t kClientTransactions = 0x00002000;
inline constexpr std::uint32_t kClientSecureConnection = 0x00008000;  // CLIENT_RESERVED2 in newer documents
inline constexpr std::uint32_t kClientPluginAuth = 0x00080000;
inline constexpr std::uint32_t kClientPluginAuthLenencData = 0x00200000;
inline constexpr std::uint32_t kClientDeprecateEof = 0x01000000;

// Character set of the session: utf8mb4_general_ci, known to MySQL since
// 5.5.3 and to every MariaDB (the one-byte id of the handshake cannot name
// MySQL 8's utf8mb4_0900_ai_ci on older servers).
inline constexpr std::uint8_t kUtf8mb4GeneralCi = 45;

// max_packet_size announced in the login request (16 MiB, the client default).
inline constexpr std::uint32_t kMaxPacketSizeAnnounced = 16 * 1024 * 1024;

}  // namespace velmor::db::protocol
