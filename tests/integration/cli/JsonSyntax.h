/*
 * Recursive-descent check that a text holds exactly one JSON value. Valid builds a parser over the
 * text, and Value dispatches on the next character to the object, array, string, literal or number
 * parser. Each parser advances the shared cursor at_ over s_ and returns false at the first byte
 * that breaks the grammar. Nothing is built; only acceptance is reported.
 */
#pragma once
// Checks that a text is exactly one JSON value (RFC 8259 grammar), so the
// tests hold the console check to what a monitoring script's parser needs.
#include <cstddef>
#include <string_view>

namespace velmor::test {

class JsonSyntax {
 public:
  // True when `text` is one value with optional white space around it.
  static bool Valid(std::string_view text) {
    JsonSyntax p(text);
    p.Space();
    if (!p.Value(0)) return false;
    p.Space();
    // Trailing text after the value, such as a second value, fails here.
    return p.at_ == text.size();
  }

 private:
  explicit JsonSyntax(std::string_view text) : s_(text) {}

  bool More() const { return at_ < s_.size(); }
  // Past the end Peek yields NUL, which no parser accepts, so each parser stops there without
  // reading out of range.
  char Peek() const { return More() ? s_[at_] : '\0'; }
  bool Eat(char c) {
    if (Peek() != c) return false;
    ++at_;
    return true;
  }
  void Space() {
    while (More() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++at_;
  }
  bool Literal(std::string_view word) {
    if (s_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  bool Digits() {
    const std::size_t start = at_;
    while (Peek() >= '0' && Peek() <= '9') ++at_;
    return at_ > start;
  }
  bool Number() {
    Eat('-');
    // A leading 0 takes no more digits, so in "012" the number ends after the 0 and the end check
    // in Valid rejects the rest.
    if (!Eat('0') && !Digits()) return false;
    if (Eat('.') && !Digits()) return false;
    if (Eat('e') || Eat('E')) {
      if (!Eat('+')) Eat('-');
      if (!Digits()) return false;
    }
    return true;
  }
  bool String() {
    if (!Eat('"')) return false;
    while (More()) {
      const auto c = static_cast<unsigned char>(s_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') continue;
      const char e = Peek();
      ++at_;
      if (e == 'u') {
        for (int i = 0; i < 4; ++i, ++at_) {
          const char h = Peek();
          if (!((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F'))) return false;
        }
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return false;
      }
    }
    return false;
  }
  bool Value(int depth) {
    // Nesting deeper than 64 containers is rejected, which bounds the recursion.
    if (depth > 64) return false;
    Space();
    switch (Peek()) {
      case '{': {
        ++at_;
        Space();
        if (Eat('}')) return true;
        do {
          Space();
          if (!String()) return false;
          Space();
          if (!Eat(':') || !Value(depth + 1)) return false;
          Space();
        } while (Eat(','));
        return Eat('}');
      }
      case '[': {
        ++at_;
        Space();
        if (Eat(']')) return true;
        do {
          if (!Value(depth + 1)) return false;
          Space();
        } while (Eat(','));
        return Eat(']');
      }
      case '"':
        return String();
      case 't':
        return Literal("true");
      case 'f':
        return Literal("false");
      case 'n':
        return Literal("null");
      default:
        return Number();
    }
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

}  // namespace velmor::test
