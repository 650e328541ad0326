#pragma once
// The server's answer to COM_QUERY read as a stream (MySQL client/server
// protocol, "COM_QUERY Response" and "Text Resultset"):
//
//   column count    int<lenenc> column_count      (or an OK: no result set; or an ERR)
//   metadata        column_count x Column Definition
//                   EOF_Packet                     (without CLIENT_DEPRECATE_EOF)
//   rows            Text Resultset Row ...         (each column string<lenenc> or 0xFB NULL)
//   end             EOF_Packet                     (without CLIENT_DEPRECATE_EOF)
//                   OK_Packet with a 0xFE header   (with it)
//                   ERR_Packet                     (the query failed while sending rows)
//
// The reader exists to measure a long transfer, so it never holds the
// result: it walks each row's length-encoded fields as the bytes go by,
// counts rows and bytes, and drops them. A payload may span any number of
// the caller's reads and, past 16 MiB - 1, several packets ("Sending More
// Than 16Mb"), at no cost in memory. What it keeps is a packet header being
// read, counters, one length-encoded length being read, and whole only the
// few small packets whose contents matter (column count, EOF, OK, ERR), each
// refused above kMaxResultSetStatusPacket.
//
// No I/O: the caller reads into any buffer and hands each chunk to Feed;
// what the reader did not consume after done belongs to the next command.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "dbclient/ConnectFailure.h"

namespace velmor::db::protocol {

// More columns than a MySQL table may have (4096) is not a result we asked
// for; the limit also bounds the work a hostile column count can cause.
inline constexpr std::uint64_t kMaxResultSetColumns = 4096;
// A Column Definition holds six names of at most 256 characters (4 bytes
// each in utf8mb4) and 13 fixed bytes; anything larger is not one.
inline constexpr std::size_t kMaxColumnDefinitionPacket = 8 * 1024;
// Column count, EOF, OK and ERR packets are read whole; an ERR's text is at
// most 512 bytes (MYSQL_ERRMSG_SIZE).
inline constexpr std::size_t kMaxResultSetStatusPacket = 8 * 1024;

// Named after what the reader is waiting for.
enum class ResultSetState {
  column_count,        // the first packet: column count, OK or ERR
  column_definitions,  // one Column Definition per column
  metadata_eof,        // the EOF_Packet after the metadata (without CLIENT_DEPRECATE_EOF)
  rows,                // rows until the closing EOF/OK, or an ERR
  done,
  failed,
};

enum class ResultSetStatus {
  need_more,  // every byte given was consumed: read more and Feed again
  done,       // the answer is complete; input past `consumed` is not the reader's
  failed,     // see Failure(); nothing more will be accepted
};

struct ResultSetProgress {
  std::uint64_t columns = 0;
  std::uint64_t rows = 0;        // complete, well-formed rows
  std::uint64_t rowBytes = 0;    // payload bytes of rows read so far, framing excluded, a partial row included
  bool firstRowArrived = false;  // the first byte of the first row has been read (time to first row)
};

struct ResultSetStep {
  ResultSetStatus status = ResultSetStatus::need_more;
  // Bytes of this call's input the reader took: all of them for need_more,
  // up to the end of the closing packet for done; for failed, up to the
  // header, byte or whole packet found at fault. The same for any split.
  std::size_t consumed = 0;
  ResultSetProgress progress;  // after this call
};

struct ResultSetFailure {
  ResultSetState stage = ResultSetState::column_count;  // what was being read
  Cause cause = Cause::protocol_violation;              // or server_error for an ERR packet
  std::uint16_t serverErrorCode = 0;                    // from an ERR packet
  std::string sqlState;                                 // from an ERR packet, may be empty
  std::string serverMessage;                            // the server's own text, as sent
  std::string clientMessage;                            // ours, English
};

class ResultSetReader {
 public:
  // deprecateEof: CLIENT_DEPRECATE_EOF was agreed at login (both sides set it).
  explicit ResultSetReader(bool deprecateEof);
  ~ResultSetReader();
  ResultSetReader(const ResultSetReader&) = delete;
  ResultSetReader& operator=(const ResultSetReader&) = delete;

  // Any chunk of what the server sent after our COM_QUERY: empty, a
  // fragment, many packets. After done or failed it takes nothing and
  // answers the same again.
  ResultSetStep Feed(std::span<const std::uint8_t> received);

  ResultSetState State() const noexcept;
  const ResultSetProgress& Progress() const noexcept;
  // Set once failed.
  const ResultSetFailure& Failure() const noexcept;
  // From the closing EOF/OK (or the OK that replaced the result set), once done.
  std::uint16_t Warnings() const noexcept;
  std::uint16_t StatusFlags() const noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmor::db::protocol
