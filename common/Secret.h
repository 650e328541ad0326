#pragma once
// A password on its way from where it is typed or configured to the bytes it
// becomes on the wire. The memory that held it is wiped whenever the value
// lets go of it (destruction, assignment, growth, being moved from), and it
// cannot be printed: nothing formats it and it converts to nothing; the value
// comes out only through Reveal(), which a reviewer can grep for.
//
// The buffer is a std::vector rather than a string: a string's short-value
// optimisation copies on move and leaves the bytes in the moved-from object.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/Text.h"

namespace velmor {

// Overwrites memory in a way the optimiser may not drop (explicit_bzero,
// SecureZeroMemory).
void WipeMemory(void* data, std::size_t size) noexcept;

// Overwrites the whole buffer of a text that may hold part of a password,
// up to its capacity: a short text keeps its characters inside the object,
// and a moved-from one still has them there.
template <class Char>
void WipeText(std::basic_string<Char>& text) noexcept {
  WipeMemory(text.data(), text.capacity() * sizeof(Char));
}

template <class Char>
class BasicSecret {
 public:
  using View = std::basic_string_view<Char>;

  BasicSecret() = default;
  // Taking a secret in is harmless, so these convert implicitly; nothing
  // converts a secret out.
  BasicSecret(View value) { Append(value); }           // NOLINT(google-explicit-constructor)
  BasicSecret(const Char* value) : BasicSecret(View(value)) {}  // NOLINT(google-explicit-constructor)
  BasicSecret(const std::basic_string<Char>& value) : BasicSecret(View(value)) {}  // NOLINT(google-explicit-constructor)
  BasicSecret(const BasicSecret& other) { Append(other.Reveal()); }
  BasicSecret(BasicSecret&& other) noexcept : value_(std::move(other.value_)) { other.value_.clear(); }
  BasicSecret& operator=(const BasicSecret& other) {
    if (this != &other) {
      Clear();
      Append(other.Reveal());
    }
    return *this;
  }
  BasicSecret& operator=(BasicSecret&& other) noexcept {
    if (this != &other) {
      Clear();
      value_.swap(other.value_);
    }
    return *this;
  }
  ~BasicSecret() { Clear(); }

  bool empty() const noexcept { return value_.empty(); }
  std::size_t size() const noexcept { return value_.size(); }
  View Reveal() const noexcept { return View(value_.data(), value_.size()); }

  // Grows without leaving a copy behind in freed memory.
  void Reserve(std::size_t capacity) {
    if (capacity <= value_.capacity()) return;
    std::vector<Char> bigger;
    bigger.reserve(capacity);
    bigger.assign(value_.begin(), value_.end());
    Clear();
    value_.swap(bigger);
  }
  void Append(View more) {
    if (value_.size() + more.size() > value_.capacity()) Reserve(2 * value_.size() + more.size());
    value_.insert(value_.end(), more.begin(), more.end());
  }
  void Clear() noexcept {
    if (!value_.empty()) WipeMemory(value_.data(), value_.size() * sizeof(Char));
    value_.clear();
  }
  // Drops everything after the first `size` characters, wiping them.
  void Truncate(std::size_t size) noexcept {
    if (size >= value_.size()) return;
    WipeMemory(value_.data() + size, (value_.size() - size) * sizeof(Char));
    value_.resize(size);
  }

  bool operator==(const BasicSecret& other) const noexcept { return value_ == other.value_; }

 private:
  std::vector<Char> value_;
};

// Bytes for the wire: the UTF-8 form of a password, or a request that
// carries credentials.
class SecretBytes : public BasicSecret<char> {
 public:
  using BasicSecret::BasicSecret;
  std::span<const std::uint8_t> Bytes() const noexcept {
    const View v = Reveal();
    return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size()};
  }
  // Replaces every occurrence of this secret in a text that came from a peer
  // (a refusal may echo it) by "***".
  void MaskIn(std::string& text) const;
};

// A password as typed or configured (UTF-16, like all of the program's text).
class Secret : public BasicSecret<char16_t> {
 public:
  using BasicSecret::BasicSecret;
  SecretBytes Utf8() const;
  // The password whose UTF-8 form is `utf8` (what a console, a URL or a
  // C library hands over), decoded without a copy left behind.
  static Secret FromUtf8(std::string_view utf8);
};

static_assert(!std::is_convertible_v<Secret, TextView> && !std::is_convertible_v<SecretBytes, std::string_view>,
              "a secret never turns into printable text by itself");

}  // namespace velmor
