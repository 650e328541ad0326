// libFuzzer target: every parser of what the server sends during login, on
// the same arbitrary bytes. Seeds (tests/fuzz/corpus/fuzz-login-packets/):
// the payloads captured from MariaDB 10.11 in tests/unit/protocol and the
// hand-made packets of the protocol unit tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "dbclient/protocol/AuthMoreData.h"
#include "dbclient/protocol/AuthSwitchRequest.h"
#include "dbclient/protocol/ErrPacket.h"
#include "dbclient/protocol/Frame.h"
#include "dbclient/protocol/Greeting.h"
#include "dbclient/protocol/LoginMachine.h"
#include "dbclient/protocol/OkPacket.h"

using namespace velmor::db::protocol;

namespace {

// A refusal must say why; an acceptance must not claim more than was read.
template <class T>
void Check(const Parsed<T>& p) {
  if (!p && p.Error().empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);

  Frame frame = ReadFrame(bytes, kMaxLoginPacket);
  if (frame.status == FrameStatus::ok &&
      (frame.consumed != kFrameHeaderSize + frame.payload.size() || frame.consumed > size)) {
    std::abort();
  }
  if (frame.status == FrameStatus::error && frame.error.empty()) std::abort();

  Parsed<Greeting> greeting = ParseGreeting(bytes);
  Check(greeting);
  if (greeting && greeting->protocolVersion != 10) std::abort();
  Check(ParseErrPacket(bytes));
  Check(ParseOkPacket(bytes));
  Check(ParseAuthSwitchRequest(bytes));
  Parsed<AuthMoreData> more = ParseAuthMoreData(bytes);
  Check(more);
  if (more && more->data.size() + 1 != size) std::abort();
  return 0;
}
