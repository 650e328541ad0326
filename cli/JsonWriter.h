#pragma once
// A small JSON writer (RFC 8259) for the console check's one report object:
// commas and indentation are kept by the writer, strings are escaped and
// always come out as valid UTF-8 (ill-formed input becomes U+FFFD).
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Text.h"

namespace velmor::cli {

class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // Inside an object every value is preceded by its key.
  void Key(std::string_view name);
  void String(std::string_view utf8);
  void String(TextView text);
  void Number(std::int64_t value);
  // value / 10^places, written with exactly `places` decimals (microseconds
  // as milliseconds: Decimal(us, 3)); exact, no floating point.
  void Decimal(std::int64_t value, int places);
  void Bool(bool value);
  void Null();

  // An object's field: its key and value in one call.
  void Field(std::string_view key, std::string_view utf8);
  void Field(std::string_view key, const char* utf8) { Field(key, std::string_view(utf8)); }
  void Field(std::string_view key, TextView text);
  void Field(std::string_view key, bool value);
  template <std::integral Int>
  void Field(std::string_view key, Int value) {
    Key(key);
    Number(static_cast<std::int64_t>(value));
  }

  // The document, ended by a line break.
  std::string Finish();

 private:
  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);
  void Indent();

  std::string out_;
  struct Level {
    bool first = true;
  };
  std::vector<Level> levels_;
  bool afterKey_ = false;
};

// value / 10^places with exactly `places` decimals: DecimalText(1234, 3) is "1.234".
std::string DecimalText(std::int64_t value, int places);

// `text` as a JSON string literal, quotes included.
std::string JsonString(TextView text);

}  // namespace velmor::cli
