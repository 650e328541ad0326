// libFuzzer target for the proxy's reply to CONNECT: arbitrary bytes must
// give a verdict without reading past them, and the verdict must keep the
// promises the session relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "dbclient/proxy/ProxyReply.h"

using velmor::db::proxy::kMaxReplyHeader;
using velmor::db::proxy::ParseProxyReply;
using velmor::db::proxy::ReplyVerdict;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto reply = ParseProxyReply(bytes);

  if (reply.verdict == ReplyVerdict::accepted) {
    // The header ends with its empty line, within the cap, and nothing
    // after it was taken: the same verdict from exactly those bytes.
    if (reply.consumed == 0 || reply.consumed > size || reply.consumed > kMaxReplyHeader) std::abort();
    if (data[reply.consumed - 1] != '\n') std::abort();
    const auto header = ParseProxyReply(bytes.first(reply.consumed));
    if (header.verdict != ReplyVerdict::accepted || header.consumed != reply.consumed) std::abort();
    if (!reply.message.empty()) std::abort();
  }
  if (reply.verdict == ReplyVerdict::refused && reply.message.empty()) std::abort();
  if (reply.verdict == ReplyVerdict::incomplete && size >= kMaxReplyHeader) std::abort();
  // Texts meant for people carry no NUL or other control character.
  for (const char c : reply.message) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') std::abort();
  }
  for (const char c : reply.statusLine) {
    if (static_cast<unsigned char>(c) < 0x20) std::abort();
  }
  return 0;
}
