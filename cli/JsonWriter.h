#pragma once
// A small JSON writer (RFC 8259) for the console check's one report object:
// commas and indentation are kept by the writer, strings are escaped and
// always come out as valid UTF-8 (ill-formed input becomes U+FFFD).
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
  void Bool(bool value);
  void Null();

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

// `text` as a JSON string literal, quotes included.
std::string JsonString(TextView text);

}  // namespace velmor::cli
