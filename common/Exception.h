#pragma once
// The general exception class: every failure the program reports is one of
// these (or derived from it), carrying its message as UTF-16 text.
#include <exception>
#include <string>

#include "common/Text.h"

namespace velmor {

class Exception : public std::exception {
 public:
  explicit Exception(Text message) : message_(std::move(message)), utf8_(ToUtf8(message_)) {}
  const Text& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  Text message_;
  std::string utf8_;
};

}  // namespace velmor
