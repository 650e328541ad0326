#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "common/Secret.h"

namespace velmor::db::proxy {

// RFC 4648 section 4: the standard alphabet, "=" padding, no line breaks,
// as RFC 7617 section 2 asks for Basic credentials.
SecretBytes EncodeBase64(std::span<const std::uint8_t> bytes);

}  // namespace velmor::db::proxy
