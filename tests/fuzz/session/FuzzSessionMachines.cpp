// libFuzzer target: the machines of a logged-in session, the transfer
// (COM_QUERY of a sized result, its answer read as a stream) and COM_PING,
// fed arbitrary server bytes in arbitrary pieces. Input layout: byte 0 bit 0
// picks COM_PING, otherwise bits 1..7 the transfer's size (64 KiB plus that
// many times 8 KiB); byte 1 is the largest piece (0: all at once); byte 2
// seeds the piece sizes; the rest is what the server sends. Seeds
// (tests/fuzz/corpus/fuzz-session-machines/): whole answers of both.
//
// Checked on every input: the request goes out on the first call and
// nothing after it; done and failed are final and leave nothing over; a
// transfer done holds every row and byte asked for; its failures and any
// interruption name exactly the bytes received.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "dbclient/protocol/PingMachine.h"
#include "dbclient/protocol/TransferMachine.h"

using namespace velmor::db;
using namespace velmor::db::protocol;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const bool ping = (data[0] & 1) != 0;
  const std::uint64_t bytes = kMinTransferBytes + static_cast<std::uint64_t>(data[0] >> 1) * 8 * 1024;
  const std::size_t largest = data[1] == 0 ? size : data[1];
  std::uint32_t seed = data[2];
  const std::span<const std::uint8_t> server(data + 3, size - 3);

  std::unique_ptr<Machine> machine;
  TransferMachine* transfer = nullptr;
  if (ping) {
    machine = std::make_unique<PingMachine>();
  } else {
    auto t = std::make_unique<TransferMachine>(bytes, false);
    transfer = t.get();
    machine = std::move(t);
  }
  MachineStep last = machine->Feed({});
  Check(!last.toSend.empty() && last.kind == StepKind::need_more);
  std::uint64_t fed = 0;
  for (std::size_t at = 0; at < server.size() && last.kind == StepKind::need_more;) {
    std::size_t n = largest;
    if (seed != 0) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      n = 1 + seed % largest;
    }
    n = std::min(n, server.size() - at);
    // Each piece in its own exact-size block, as a socket read would give it.
    std::vector<std::uint8_t> piece(server.begin() + static_cast<std::ptrdiff_t>(at),
                                    server.begin() + static_cast<std::ptrdiff_t>(at + n));
    piece.shrink_to_fit();
    last = machine->Feed(piece);
    Check(last.toSend.empty());
    Check(last.leftover.empty());
    fed += n;
    at += n;
  }
  if (last.kind == StepKind::failed) {
    Check(last.failure.stage == (ping ? Stage::hold : Stage::transfer));
    Check(last.failure.cause == Cause::protocol_violation || last.failure.cause == Cause::server_error);
    Check(!last.failure.clientMessage.empty());
  }
  if (transfer != nullptr) {
    Check(transfer->Received() == fed);
    if (last.kind == StepKind::done) {
      Check(transfer->Progress().rows == transfer->ExpectedRows() && transfer->Progress().rowBytes >= bytes);
    }
    if (last.kind == StepKind::failed) Check(last.failure.transferredBytes == fed);
    ConnectFailure cut;
    Check(transfer->Interrupted(cut) == (fed > 0) && cut.transferredBytes == fed);
  }
  return 0;
}
