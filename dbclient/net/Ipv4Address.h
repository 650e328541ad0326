#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace velmor::db::net {

struct Ipv4Address {
  std::array<std::uint8_t, 4> octets{};  // network order: 127, 0, 0, 1

  std::string ToString() const {
    return std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." + std::to_string(octets[2]) +
           "." + std::to_string(octets[3]);
  }
};

}  // namespace velmor::db::net
