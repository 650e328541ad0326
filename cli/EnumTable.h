#pragma once
// Tables with one row per enumerator: names for JSON, words for the report.
// Each row names its enumerator, and the compiler checks the rows against
// the enum: a new enumerator without its row, or a row out of place, does
// not build.
#include <cstddef>

namespace velmor::cli {

template <typename Enum, typename Value>
struct EnumRow {
  Enum key;
  Value value;
};

// True when row i is the enumerator with value i, for every value up to
// `last` (the enum's last enumerator).
template <typename Enum, typename Value, std::size_t N>
constexpr bool CoversEnum(const EnumRow<Enum, Value> (&rows)[N], Enum last) {
  if (N != static_cast<std::size_t>(last) + 1) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(rows[i].key) != i) return false;
  }
  return true;
}

// The value of `key`'s row; a value the table does not know (a cast from a
// wider integer) gets `fallback`.
template <typename Enum, typename Value, std::size_t N>
constexpr Value Lookup(const EnumRow<Enum, Value> (&rows)[N], Enum key, Value fallback = {}) {
  const auto i = static_cast<std::size_t>(key);
  return i < N ? rows[i].value : fallback;
}

}  // namespace velmor::cli
