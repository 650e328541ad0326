/*
 * Writes JSON text into one growing string. A stack of levels records, for each open object or
 * array, whether it has had a value yet. BeforeValue uses that record to put a comma and a new
 * indented line before every element but the first, and the afterKey_ flag keeps a value on the
 * same line as its key. Strings arrive as UTF-16 TextView and are escaped, then converted to UTF-8
 * by JsonString.
 */
#include "cli/JsonWriter.h"

namespace velmor::cli {

namespace {
constexpr char kHex[] = "0123456789abcdef";

void AppendEscape(std::string& out, char16_t c) {
  out += "\\u";
  out += kHex[(c >> 12) & 15];
  out += kHex[(c >> 8) & 15];
  out += kHex[(c >> 4) & 15];
  out += kHex[c & 15];
}
}  // namespace

// Characters that need no escape are collected into runs, and each run is converted to UTF-8 with
// a single ToUtf8 call. Surrogates are never escaped, so a surrogate pair always stays inside one
// run and is converted whole. Example: for a, newline, b, the run "a" is flushed at i = 1, then \n
// is written, runStart becomes 2 and the final flush writes "b".
std::string JsonString(TextView text) {
  std::string out = "\"";
  std::size_t runStart = 0;
  const auto flush = [&](std::size_t end) {
    if (end > runStart) out += ToUtf8(text.substr(runStart, end - runStart));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const char* escape = nullptr;
    switch (c) {
      case u'"':
        escape = "\\\"";
        break;
      case u'\\':
        escape = "\\\\";
        break;
      case u'\b':
        escape = "\\b";
        break;
      case u'\f':
        escape = "\\f";
        break;
      case u'\n':
        escape = "\\n";
        break;
      case u'\r':
        escape = "\\r";
        break;
      case u'\t':
        escape = "\\t";
        break;
      default:
        break;
    }
    // RFC 8259 section 7: control characters must be escaped. U+2028 and
    // U+2029 are escaped too, for readers that embed the text in JavaScript.
    const bool control = c < 0x20 || c == 0x2028 || c == 0x2029;
    // Ordinary characters only extend the current run.
    if (escape == nullptr && !control) continue;
    flush(i);
    if (escape != nullptr) {
      out += escape;
    } else {
      AppendEscape(out, c);
    }
    // The next run starts after the escaped character.
    runStart = i + 1;
  }
  flush(text.size());
  out += '"';
  return out;
}

void JsonWriter::Indent() {
  out_ += '\n';
  out_.append(levels_.size() * 2, ' ');
}

// No separator after a key, since the value follows ": ", and none at the top level. Otherwise a
// comma unless this is the container's first value, then a line break indented to the current
// depth.
void JsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (levels_.empty()) return;
  if (!levels_.back().first) out_ += ',';
  levels_.back().first = false;
  Indent();
}

void JsonWriter::Open(char bracket) {
  BeforeValue();
  out_ += bracket;
  levels_.push_back({});
}

// An empty container closes right after its bracket ("[]"). Otherwise the level is popped before
// Indent, so the closing bracket lines up with the line that opened it.
void JsonWriter::Close(char bracket) {
  const bool empty = levels_.back().first;
  levels_.pop_back();
  if (!empty) Indent();
  out_ += bracket;
}

void JsonWriter::BeginObject() { Open('{'); }
void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::BeginArray() { Open('['); }
void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::Key(std::string_view name) {
  BeforeValue();
  out_ += JsonString(FromUtf8(name));
  out_ += ": ";
  afterKey_ = true;
}

void JsonWriter::String(std::string_view utf8) { String(FromUtf8(utf8)); }

void JsonWriter::String(TextView text) {
  BeforeValue();
  out_ += JsonString(text);
}

void JsonWriter::Number(std::int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
}

void JsonWriter::Decimal(std::int64_t value, int places) {
  BeforeValue();
  out_ += DecimalText(value, places);
}

// value / 10^places by integer division and remainder. 1234, 3 gives "1.234"; 5, 3 gives fraction
// "5", padded to "0.005"; -1500, 3 gives "-1.500". With places 0, scale is 1 and no point is
// written.
std::string DecimalText(std::int64_t value, int places) {
  std::int64_t scale = 1;
  for (int i = 0; i < places; ++i) scale *= 10;
  const bool negative = value < 0;
  // Negating in unsigned arithmetic also handles the most negative int64, whose signed negation
  // would overflow.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string text = (negative ? "-" : "") + std::to_string(magnitude / static_cast<std::uint64_t>(scale));
  if (places > 0) {
    std::string fraction = std::to_string(magnitude % static_cast<std::uint64_t>(scale));
    text += "." + std::string(static_cast<std::size_t>(places) - fraction.size(), '0') + fraction;
  }
  return text;
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
}

void JsonWriter::Field(std::string_view key, std::string_view utf8) {
  Key(key);
  String(utf8);
}

void JsonWriter::Field(std::string_view key, TextView text) {
  Key(key);
  String(text);
}

void JsonWriter::Field(std::string_view key, bool value) {
  Key(key);
  Bool(value);
}

// Moves the text out and resets all state, so the writer can begin a new document.
std::string JsonWriter::Finish() {
  std::string done = std::move(out_);
  done += '\n';
  out_.clear();
  levels_.clear();
  afterKey_ = false;
  return done;
}

}  // namespace velmor::cli
