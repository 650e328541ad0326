#pragma once
// The transfer after the login: one COM_QUERY whose answer is a text result
// set of a known size, read as a stream by ResultSetReader (rows counted and
// dropped as they go by). It proves that a long answer gets through the
// same session, as an update's download would have to.
//
// No I/O and no clock: net/Session drives it and times it.
#include <cstdint>
#include <span>
#include <string>

#include "dbclient/Machine.h"
#include "dbclient/protocol/ResultSetReader.h"

namespace velmor::db::protocol {

// The sizes a transfer may ask for.
inline constexpr std::uint64_t kMinTransferBytes = 64 * 1024;
inline constexpr std::uint64_t kMaxTransferBytes = 64 * 1024 * 1024;
// Each row carries this much of the total (the last one the rest): small
// enough for any server's max_allowed_packet (MySQL's smallest default is
// 4 MiB, and REPEAT's result must fit it), large enough that framing is
// noise next to the data.
inline constexpr std::uint64_t kTransferRowBytes = 64 * 1024;

// A query that needs no table and no privilege and answers `bytes` bytes of
// column data (between the limits above) in ceil(bytes / 64 KiB) rows. The
// rows come from a cross join of a 32-row recursive common table
// expression with itself (MySQL 8+, MariaDB 10.2+): its recursion depth
// stays far below MySQL's cte_max_recursion_depth (1000) and MariaDB's
// max_recursive_iterations, which 1024 rows from one CTE would exceed.
std::string TransferQuery(std::uint64_t bytes);

class TransferMachine final : public Machine {
 public:
  // deprecateEof: CLIENT_DEPRECATE_EOF was agreed at login.
  TransferMachine(std::uint64_t bytes, bool deprecateEof);

  // The first call sends the query; every byte after it goes to the reader.
  // Done once the closing packet came and the rows held every byte asked
  // for; a short answer (a server that returned NULL for a row too large
  // for its max_allowed_packet) is a failure, not a smaller success.
  MachineStep Feed(std::span<const std::uint8_t> received) override;
  Stage CurrentStage() const noexcept override { return Stage::transfer; }
  // Names how far the transfer got (transferredBytes) in the failure.
  bool Interrupted(ConnectFailure& failure) const override;

  // Bytes of the server's answer received so far, framing included.
  std::uint64_t Received() const noexcept { return received_; }
  const ResultSetProgress& Progress() const noexcept { return reader_.Progress(); }
  std::uint64_t ExpectedRows() const noexcept { return rows_; }

 private:
  const std::uint64_t bytes_;
  const std::uint64_t rows_;
  ResultSetReader reader_;
  bool sent_ = false;
  std::uint64_t received_ = 0;
};

}  // namespace velmor::db::protocol
