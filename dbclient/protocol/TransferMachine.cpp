/*
 * Builds the transfer's query text and drives one transfer: the first Feed emits the COM_QUERY,
 * then each received chunk goes to the ResultSetReader, whose status becomes a MachineStep. A
 * finished result set passes only if it ends exactly at the chunk's end and its rows and row bytes
 * match what the query asked for. Reader failures are copied into the step's failure, and
 * received_, which counts every byte fed including framing, is reported with each failure.
 */
#include "dbclient/protocol/TransferMachine.h"

#include <string>

#include "dbclient/protocol/ComQuery.h"

namespace velmor::db::protocol {

namespace {

// 32 x 32 = 1024 rows of 64 KiB is exactly 64 MiB, so the largest size fits; the static_assert
// keeps that true if a constant changes.
constexpr std::uint64_t kSide = 32;  // rows of the CTE; its square bounds the rows: 1024 x 64 KiB = 64 MiB
static_assert(kSide * kSide * kTransferRowBytes >= kMaxTransferBytes);

std::uint64_t RowsFor(std::uint64_t bytes) { return bytes == 0 ? 0 : (bytes + kTransferRowBytes - 1) / kTransferRowBytes; }

}  // namespace

std::string TransferQuery(std::uint64_t bytes) {
  // Clamping means a request of 0 asks for 64 KiB, so rows is at least 1 and rows - 1 below cannot
  // wrap.
  if (bytes < kMinTransferBytes) bytes = kMinTransferBytes;
  if (bytes > kMaxTransferBytes) bytes = kMaxTransferBytes;
  const std::uint64_t rows = RowsFor(bytes);
  // The last row carries the remainder: for 100000 bytes, rows = 2 and last = 100000 - 65536 =
  // 34464; an exact multiple gives a full 65536.
  const std::uint64_t last = bytes - (rows - 1) * kTransferRowBytes;
  const std::string side = std::to_string(kSide);
  const std::string index = "a.n * " + side + " + b.n";
  // Rows are numbered a.n * 32 + b.n, 0 to 1023; only numbers below rows are kept, and number rows
  // - 1 gets length last, every other one 64 KiB.
  return "WITH RECURSIVE r(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM r WHERE n < " + std::to_string(kSide - 1) +
         ") SELECT REPEAT('x', IF(" + index + " = " + std::to_string(rows - 1) + ", " + std::to_string(last) + ", " +
         std::to_string(kTransferRowBytes) + ")) FROM r AS a, r AS b WHERE " + index + " < " + std::to_string(rows);
}

TransferMachine::TransferMachine(std::uint64_t bytes, bool deprecateEof)
    : bytes_(bytes), rows_(RowsFor(bytes)), reader_(deprecateEof) {}

MachineStep TransferMachine::Feed(std::span<const std::uint8_t> received) {
  MachineStep step;
  if (!sent_) {
    sent_ = true;
    BuildComQuery(TransferQuery(bytes_), step.toSend);
  }
  // Counted before parsing, so a failure reports every byte that arrived, including any the reader
  // did not consume.
  received_ += received.size();
  const ResultSetStep read = reader_.Feed(received);
  switch (read.status) {
    case ResultSetStatus::need_more:
      return step;
    case ResultSetStatus::done: {
      const ResultSetProgress& p = read.progress;
      // Only the one query is sent, so bytes past the closing packet are treated as a failure.
      if (read.consumed != received.size()) {
        step.kind = StepKind::failed;
        step.failure.stage = Stage::transfer;
        step.failure.cause = Cause::protocol_violation;
        step.failure.transferredBytes = received_;
        step.failure.clientMessage = "the server sent " + std::to_string(received.size() - read.consumed) +
                                     " bytes after the end of the transfer's result";
        return step;
      }
      // Each row holds its share of the bytes, so fewer rows, or rows whose
      // data is short (NULL instead of the text), mean the size asked for
      // did not come.
      if (p.rows != rows_ || p.rowBytes < bytes_) {
        step.kind = StepKind::failed;
        step.failure.stage = Stage::transfer;
        step.failure.cause = Cause::protocol_violation;
        step.failure.transferredBytes = received_;
        step.failure.clientMessage = "the server's answer held " + std::to_string(p.rows) + " rows with " +
                                     std::to_string(p.rowBytes) + " bytes, not the " + std::to_string(rows_) +
                                     " rows of " + std::to_string(bytes_) + " bytes asked for";
        return step;
      }
      step.kind = StepKind::done;
      return step;
    }
    case ResultSetStatus::failed: {
      const ResultSetFailure& f = reader_.Failure();
      step.kind = StepKind::failed;
      step.failure.stage = Stage::transfer;
      step.failure.cause = f.cause;
      step.failure.serverErrorCode = f.serverErrorCode;
      step.failure.sqlState = f.sqlState;
      step.failure.serverMessage = f.serverMessage;
      // The server's error code is named only for an ERR packet; other failures carry the reader's
      // own message.
      step.failure.clientMessage = f.cause == Cause::server_error
                                       ? "the server refused the transfer's query: error " +
                                             std::to_string(f.serverErrorCode)
                                       : "the transfer's result broke the protocol: " + f.clientMessage;
      step.failure.transferredBytes = received_;
      return step;
    }
  }
  // Reached only for a status outside the three enumerators; the step returns as built.
  return step;
}

// Writes the count whether or not bytes came, but reports an interruption only once at least one
// byte arrived.
bool TransferMachine::Interrupted(ConnectFailure& failure) const {
  failure.transferredBytes = received_;
  return received_ > 0;
}

}  // namespace velmor::db::protocol
