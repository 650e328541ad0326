#include "dbclient/protocol/ResultSetReader.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "dbclient/protocol/ByteReader.h"
#include "dbclient/protocol/ErrPacket.h"
#include "dbclient/protocol/Frame.h"
#include "dbclient/protocol/OkPacket.h"
#include "dbclient/protocol/ServerText.h"

namespace velmor::db::protocol {
namespace {

constexpr std::uint8_t kEofHeader = 0xFE;
constexpr std::uint8_t kNullField = 0xFB;          // "NULL is sent as 0xFB" (Text Resultset Row)
constexpr std::uint8_t kLocalInfileHeader = 0xFB;  // LOCAL INFILE Request, only with CLIENT_LOCAL_FILES
constexpr std::size_t kContinued = 0xFFFFFF;       // a payload this long goes on in the next packet

// EOF_Packet with CLIENT_PROTOCOL_41: int<1> 0xFE, int<2> warnings, int<2> status_flags.
constexpr std::size_t kEofPayload = 5;
// "You must check whether the packet length is less than 9 to make sure
// that it is a EOF_Packet" (EOF_Packet): a row may start with 0xFE, the
// prefix of an 8-byte field length.
constexpr std::size_t kEofLimit = 9;

// Column Definition 41: six string<lenenc> (catalog, schema, table,
// org_table, name, org_name), then the fixed fields as int<lenenc> 0x0C
// followed by 12 bytes (character_set, column_length, type, flags,
// decimals, two filler bytes): walked as a seventh string of 12 bytes.
// MariaDB puts extended type information before the fixed fields only for a
// client that asks for it (MARIADB_CLIENT_EXTENDED_TYPE_INFO); we never do.
constexpr std::uint64_t kColumnDefinitionFields = 7;
constexpr std::uint64_t kFixedFieldsLength = 0x0C;

std::string_view Awaited(ResultSetState state) {
  switch (state) {
    case ResultSetState::column_count:
      return "the column count";
    case ResultSetState::column_definitions:
      return "a column definition";
    case ResultSetState::metadata_eof:
      return "the EOF after the column definitions";
    case ResultSetState::rows:
      return "a row or the end of the rows";
    case ResultSetState::done:
    case ResultSetState::failed:
      break;
  }
  return "nothing";
}

}  // namespace

struct ResultSetReader::Impl {
  // What the message being read is, decided by its first byte.
  enum class Kind {
    undecided,
    column_count,  // read whole
    first_ok,      // read whole: the query gave no result set
    err,           // read whole
    metadata_eof,  // read whole
    end_of_rows,   // read whole: EOF, or OK with a 0xFE header
    column,        // walked
    row,           // walked
  };

  explicit Impl(bool deprecate) : deprecateEof(deprecate) {}

  const bool deprecateEof;
  ResultSetState state = ResultSetState::column_count;
  ResultSetProgress progress;
  ResultSetFailure failure;
  std::uint16_t warnings = 0;
  std::uint16_t statusFlags = 0;
  std::uint64_t columnsLeft = 0;  // column definitions still due

  // Framing ("MySQL Packets"): int<3> payload_length, int<1> sequence_id.
  std::uint8_t sequence = 1;  // COM_QUERY went out as 0; each packet is the previous + 1, mod 256
  std::array<std::uint8_t, kFrameHeaderSize> header{};
  std::size_t headerFill = 0;
  bool inPacket = false;        // the header is read, the payload not yet all
  std::size_t packetLeft = 0;   // payload bytes of this packet still to come
  bool continues = false;       // this packet is 0xFFFFFF long: the message goes on in the next
  bool inMessage = false;       // a message has begun and has not ended
  std::size_t firstLength = 0;  // the length of the message's first packet (tells EOF from a row)
  Kind kind = Kind::undecided;
  std::vector<std::uint8_t> whole;  // a message read whole, at most kMaxResultSetStatusPacket

  // Walking the length-encoded fields of a row or column definition.
  std::uint64_t fieldCount = 0;  // fields the message must hold
  std::uint64_t fieldsRead = 0;  // fields begun
  std::size_t lengthLeft = 0;    // bytes of an int<lenenc> field length still to come
  std::size_t lengthShift = 0;
  std::uint64_t length = 0;    // that length, as far as read
  std::uint64_t skipLeft = 0;  // bytes of the current field's value still to skip

  void Fail(Cause cause, std::string message) {
    failure = ResultSetFailure{};
    failure.stage = state;
    failure.cause = cause;
    failure.clientMessage = std::move(message);
    state = ResultSetState::failed;
  }

  void Violation(const std::string& what) { Fail(Cause::protocol_violation, "protocol error: " + what); }

  std::string RowName() const { return "row " + std::to_string(progress.rows + 1); }
  std::string ColumnName() const {
    return "column definition " + std::to_string(progress.columns - columnsLeft + 1) + " of " +
           std::to_string(progress.columns);
  }
  std::string MessageName() const { return kind == Kind::row ? RowName() : ColumnName(); }

  // A packet header is complete.
  void OnHeader() {
    const std::size_t len = static_cast<std::size_t>(header[0]) | (static_cast<std::size_t>(header[1]) << 8) |
                            (static_cast<std::size_t>(header[2]) << 16);
    if (header[3] != sequence) {
      Violation("packet out of order while reading " + std::string(Awaited(state)) + ": sequence id " +
                std::to_string(header[3]) + ", expected " + std::to_string(sequence));
      return;
    }
    ++sequence;
    inPacket = true;
    packetLeft = len;
    continues = len == kContinued;
    if (!inMessage) {
      if (len == 0) {
        Violation("the server sent an empty packet where " + std::string(Awaited(state)) + " was due");
        return;
      }
      inMessage = true;
      firstLength = len;
      kind = Kind::undecided;
    }
    if (packetLeft == 0) OnPacketEnd();  // the empty packet that ends a payload of a multiple of 0xFFFFFF
  }

  // The first byte of a message says what it is ("COM_QUERY Response").
  void Decide(std::uint8_t first) {
    const bool isErr = first == kErrHeader;
    switch (state) {
      case ResultSetState::column_count:
        if (first == kLocalInfileHeader) {
          Violation("the server asked to read a local file (LOCAL INFILE), which this client never allows");
          return;
        }
        kind = first == kErrHeader ? Kind::err : first == kOkHeader ? Kind::first_ok : Kind::column_count;
        break;
      case ResultSetState::column_definitions:
        kind = isErr ? Kind::err : Kind::column;
        break;
      case ResultSetState::metadata_eof:
        if (isErr) {
          kind = Kind::err;
        } else if (first == kEofHeader && firstLength < kEofLimit) {
          kind = Kind::metadata_eof;
        } else {
          Violation("a packet of " + std::to_string(firstLength) + " bytes starting with " + Hex(first) +
                    " where the EOF after the column definitions was due");
          return;
        }
        break;
      case ResultSetState::rows:
        // With CLIENT_DEPRECATE_EOF the end is an OK with a 0xFE header,
        // told from a row whose first field is 16 MiB or more by its
        // length: such a row fills its first packet ("Text Resultset").
        if (isErr) {
          kind = Kind::err;
        } else if (first == kEofHeader && firstLength < (deprecateEof ? kContinued : kEofLimit)) {
          kind = Kind::end_of_rows;
        } else {
          kind = Kind::row;
        }
        break;
      case ResultSetState::done:
      case ResultSetState::failed:
        return;
    }
    if (kind == Kind::column || kind == Kind::row) {
      if (kind == Kind::column && firstLength > kMaxColumnDefinitionPacket) {
        Violation(ColumnName() + " is " + std::to_string(firstLength) + " bytes, over the limit of " +
                  std::to_string(kMaxColumnDefinitionPacket));
        return;
      }
      fieldCount = kind == Kind::column ? kColumnDefinitionFields : progress.columns;
      fieldsRead = 0;
      lengthLeft = 0;
      skipLeft = 0;
      if (kind == Kind::row) progress.firstRowArrived = true;
      return;
    }
    if (firstLength > kMaxResultSetStatusPacket) {
      Violation(std::string(kind == Kind::err ? "an ERR packet" : "a packet") + " of " + std::to_string(firstLength) +
                " bytes where " + std::string(Awaited(state)) + " was due, over the limit of " +
                std::to_string(kMaxResultSetStatusPacket));
      return;
    }
    whole.clear();
  }

  // A field's length is known: its value follows.
  void OnFieldLength(std::uint64_t value, std::size_t restOfPacket) {
    if (kind == Kind::column && fieldsRead == kColumnDefinitionFields && value != kFixedFieldsLength) {
      Violation(ColumnName() + " gives its fixed fields a length of " + std::to_string(value) + ", not 12");
      return;
    }
    // Only a packet that continues may hold less than the field.
    if (!continues && value > restOfPacket) {
      Violation(MessageName() + ": field " + std::to_string(fieldsRead) + " of " + std::to_string(value) +
                " bytes runs past the end of its packet (" + std::to_string(restOfPacket) + " bytes left)");
      return;
    }
    skipLeft = value;
  }

  // Walks part of a row or column definition payload; returns the bytes
  // taken: all of them, or up to and including the one found at fault.
  std::size_t Walk(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      if (skipLeft > 0) {
        const std::size_t skip = static_cast<std::size_t>(std::min<std::uint64_t>(skipLeft, bytes.size() - i));
        skipLeft -= skip;
        i += skip;
        continue;
      }
      const std::uint8_t b = bytes[i++];
      const std::size_t rest = packetLeft - i;  // bytes of this packet after b
      if (lengthLeft > 0) {
        length |= static_cast<std::uint64_t>(b) << lengthShift;
        lengthShift += 8;
        if (--lengthLeft == 0) OnFieldLength(length, rest);
      } else if (fieldsRead == fieldCount) {
        Violation(MessageName() + " goes on after its " + std::to_string(fieldCount) + " fields");
      } else {
        ++fieldsRead;
        // int<lenenc> (Basic Data Types): < 0xFB is the value, 0xFC/0xFD/0xFE
        // announce 2, 3 or 8 bytes; 0xFB is NULL in a row; 0xFF is no length.
        if (b < kNullField) {
          OnFieldLength(b, rest);
        } else if (b == kNullField) {
          if (kind == Kind::column) Violation(ColumnName() + " has NULL for field " + std::to_string(fieldsRead));
        } else if (b == 0xFF) {
          Violation(MessageName() + ": field " + std::to_string(fieldsRead) + " starts with 0xFF, which is no length");
        } else {
          lengthLeft = b == 0xFC ? 2 : b == 0xFD ? 3 : 8;
          lengthShift = 0;
          length = 0;
        }
      }
      if (state == ResultSetState::failed) return i;
    }
    return i;
  }

  void OnWalkedEnd() {
    if (lengthLeft > 0 || skipLeft > 0) {
      Violation(MessageName() + " ends inside field " + std::to_string(fieldsRead));
      return;
    }
    if (fieldsRead < fieldCount) {
      Violation(MessageName() + " ends after " + std::to_string(fieldsRead) + " of its " + std::to_string(fieldCount) +
                " fields");
      return;
    }
    if (kind == Kind::row) {
      ++progress.rows;
      return;
    }
    if (--columnsLeft == 0) state = deprecateEof ? ResultSetState::rows : ResultSetState::metadata_eof;
  }

  void OnServerError() {
    Parsed<ErrPacket> err = ParseErrPacket(whole);
    if (!err) {
      Violation(err.Error());
      return;
    }
    std::string text = state == ResultSetState::column_count ? "the server refused the query: "
                                                             : "the server ended the query with an error: ";
    text += std::to_string(err->code);
    if (!err->sqlState.empty()) text += " (" + Printable(err->sqlState, 5) + ")";
    if (!err->message.empty()) text += " " + Printable(err->message, 512);
    if (state == ResultSetState::rows) text += ", after " + std::to_string(progress.rows) + " rows";
    Fail(Cause::server_error, std::move(text));
    failure.serverErrorCode = err->code;
    failure.sqlState = err->sqlState;
    failure.serverMessage = err->message;
  }

  // EOF_Packet: int<1> 0xFE, int<2> warnings, int<2> status_flags.
  bool ReadEof(const char* where) {
    ByteReader in(whole);
    std::uint8_t head = 0;
    std::uint16_t w = 0;
    std::uint16_t s = 0;
    if (!in.Int1(head) || !in.Int2(w) || !in.Int2(s) || !in.AtEnd()) {
      Violation("the EOF packet " + std::string(where) + " is " + std::to_string(whole.size()) + " bytes, not " +
                std::to_string(kEofPayload));
      return false;
    }
    warnings = w;
    statusFlags = s;
    return true;
  }

  bool ReadOk(const char* what) {
    Parsed<OkPacket> ok = ParseOkPacket(whole);
    if (!ok) {
      Violation(ok.Error() + " (" + what + ")");
      return false;
    }
    warnings = ok->warnings;
    statusFlags = ok->statusFlags;
    return true;
  }

  void OnWholeEnd() {
    switch (kind) {
      case Kind::err:
        OnServerError();
        return;
      case Kind::first_ok:
        if (ReadOk("in place of a result set")) state = ResultSetState::done;
        return;
      case Kind::column_count: {
        ByteReader in(whole);
        std::uint64_t count = 0;
        if (!in.LengthEncoded(count) || !in.AtEnd()) {
          Violation("the first answer to the query (" + std::to_string(whole.size()) + " bytes, starting with " +
                    Hex(whole[0]) + ") is not a column count");
        } else if (count == 0 || count > kMaxResultSetColumns) {
          Violation("the server announced " + std::to_string(count) + " columns; 1 to " +
                    std::to_string(kMaxResultSetColumns) + " are accepted");
        } else {
          progress.columns = count;
          columnsLeft = count;
          state = ResultSetState::column_definitions;
        }
        return;
      }
      case Kind::metadata_eof:
        if (ReadEof("after the column definitions")) state = ResultSetState::rows;
        return;
      case Kind::end_of_rows:
        if (deprecateEof) {
          // The OK that ends rows differs from any other OK only in its header.
          whole[0] = kOkHeader;
          if (ReadOk("at the end of the rows")) state = ResultSetState::done;
        } else if (ReadEof("at the end of the rows")) {
          state = ResultSetState::done;
        }
        return;
      case Kind::undecided:
      case Kind::column:
      case Kind::row:
        break;
    }
  }

  void OnPacketEnd() {
    inPacket = false;
    if (continues) return;
    if (kind == Kind::column || kind == Kind::row) {
      OnWalkedEnd();
    } else {
      OnWholeEnd();
    }
    inMessage = false;
    kind = Kind::undecided;
    whole.clear();
  }

  ResultSetStep Feed(std::span<const std::uint8_t> in) {
    std::size_t pos = 0;
    while (pos < in.size() && state != ResultSetState::done && state != ResultSetState::failed) {
      if (!inPacket) {
        const std::size_t take = std::min(kFrameHeaderSize - headerFill, in.size() - pos);
        std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(pos), take,
                    header.begin() + static_cast<std::ptrdiff_t>(headerFill));
        headerFill += take;
        pos += take;
        if (headerFill == kFrameHeaderSize) {
          headerFill = 0;
          OnHeader();
        }
        continue;
      }
      if (kind == Kind::undecided) {
        Decide(in[pos]);
        if (state == ResultSetState::failed) break;
      }
      const std::span<const std::uint8_t> part = in.subspan(pos, std::min(packetLeft, in.size() - pos));
      std::size_t taken = part.size();
      if (kind == Kind::column || kind == Kind::row) {
        taken = Walk(part);
        if (kind == Kind::row) progress.rowBytes += taken;
      } else {
        whole.insert(whole.end(), part.begin(), part.end());
      }
      pos += taken;
      if (state == ResultSetState::failed) break;
      packetLeft -= taken;
      if (packetLeft == 0) OnPacketEnd();
    }
    ResultSetStep step;
    step.consumed = pos;
    step.progress = progress;
    step.status = state == ResultSetState::done     ? ResultSetStatus::done
                  : state == ResultSetState::failed ? ResultSetStatus::failed
                                                    : ResultSetStatus::need_more;
    return step;
  }
};

ResultSetReader::ResultSetReader(bool deprecateEof) : impl_(std::make_unique<Impl>(deprecateEof)) {}

ResultSetReader::~ResultSetReader() = default;

ResultSetStep ResultSetReader::Feed(std::span<const std::uint8_t> received) { return impl_->Feed(received); }

ResultSetState ResultSetReader::State() const noexcept { return impl_->state; }

const ResultSetProgress& ResultSetReader::Progress() const noexcept { return impl_->progress; }

const ResultSetFailure& ResultSetReader::Failure() const noexcept { return impl_->failure; }

std::uint16_t ResultSetReader::Warnings() const noexcept { return impl_->warnings; }

std::uint16_t ResultSetReader::StatusFlags() const noexcept { return impl_->statusFlags; }

}  // namespace velmor::db::protocol
