// libFuzzer target: the streaming result set reader fed arbitrary server
// bytes in arbitrary pieces. Input layout: byte 0 bit 0 sets
// CLIENT_DEPRECATE_EOF; byte 1 is the largest piece (0: all at once); byte 2
// seeds the piece sizes (0: every piece the largest); the rest is what the
// server sends after COM_QUERY. Seeds (tests/fuzz/corpus/fuzz-result-set/):
// the answers of tests/unit/protocol/ResultSetReaderTest.cpp.
//
// Checked on every input: no call takes more than it was given, need_more
// takes all; done and failed are final; progress only grows and never
// counts more rows than the bytes could frame; and the outcome is the one
// the same bytes give when fed whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "dbclient/protocol/ResultSetReader.h"

using namespace velmor::db::protocol;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool SameProgress(const ResultSetProgress& a, const ResultSetProgress& b) {
  return a.columns == b.columns && a.rows == b.rows && a.rowBytes == b.rowBytes &&
         a.firstRowArrived == b.firstRowArrived;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const bool deprecateEof = (data[0] & 1) != 0;
  const std::size_t largest = data[1] == 0 ? size : data[1];
  std::uint32_t seed = data[2];
  const std::span<const std::uint8_t> server(data + 3, size - 3);

  ResultSetReader reader(deprecateEof);
  ResultSetStep last;
  ResultSetProgress before;
  std::size_t at = 0;
  std::size_t consumed = 0;
  do {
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
    last = reader.Feed(piece);
    Check(last.consumed <= n);
    consumed += last.consumed;
    const ResultSetProgress& p = last.progress;
    Check(p.rows >= before.rows && p.rowBytes >= before.rowBytes && p.columns >= before.columns);
    Check(!before.firstRowArrived || p.firstRowArrived);
    Check(p.columns <= kMaxResultSetColumns);
    // A row is a 4-byte header and at least one byte per column.
    Check(p.rows * (4 + p.columns) <= consumed && p.rowBytes <= consumed);
    before = p;
    at += n;
    if (last.status != ResultSetStatus::need_more) break;
    Check(last.consumed == n);
  } while (at < server.size());

  switch (last.status) {
    case ResultSetStatus::need_more:
      Check(reader.State() != ResultSetState::done && reader.State() != ResultSetState::failed);
      break;
    case ResultSetStatus::done:
      Check(reader.State() == ResultSetState::done);
      break;
    case ResultSetStatus::failed:
      Check(reader.State() == ResultSetState::failed && !reader.Failure().clientMessage.empty());
      Check(reader.Failure().stage != ResultSetState::done && reader.Failure().stage != ResultSetState::failed);
      break;
  }
  if (last.status != ResultSetStatus::need_more) {
    // Final: more bytes are neither taken nor change anything.
    const std::uint8_t more[] = {0x01, 0x00, 0x00, 0x00, 0x00};
    const ResultSetStep again = reader.Feed(more);
    Check(again.status == last.status && again.consumed == 0 && SameProgress(again.progress, last.progress));
  }

  // Any split gives the outcome of the whole.
  ResultSetReader whole(deprecateEof);
  std::vector<std::uint8_t> all(server.begin(), server.end());
  all.shrink_to_fit();
  const ResultSetStep once = whole.Feed(all);
  Check(once.status == last.status && once.consumed == consumed && SameProgress(once.progress, last.progress));
  if (last.status == ResultSetStatus::failed) {
    Check(whole.Failure().clientMessage == reader.Failure().clientMessage);
    Check(whole.Failure().stage == reader.Failure().stage);
  }
  return 0;
}
