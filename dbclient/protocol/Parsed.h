#pragma once
// The result of parsing one packet payload: a value, or the reason the bytes
// were refused. Parsers never throw; every malformed input is a message.
#include <optional>
#include <string>
#include <utility>

namespace velmor::db::protocol {

template <class T>
class Parsed {
 public:
  Parsed(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  static Parsed Error(std::string message) {
    Parsed p;
    p.error_ = std::move(message);
    return p;
  }

  bool Ok() const noexcept { return value_.has_value(); }
  explicit operator bool() const noexcept { return Ok(); }
  const T& Value() const& { return *value_; }
  T& Value() & { return *value_; }
  T&& Value() && { return std::move(*value_); }
  const T* operator->() const { return &*value_; }
  const std::string& Error() const noexcept { return error_; }

 private:
  Parsed() = default;
  std::optional<T> value_;
  std::string error_;
};

}  // namespace velmor::db::protocol
