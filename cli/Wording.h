#pragma once
// The machinery of the console check's texts, shared by the diagnosis and
// the report: words in both languages, {name} places filled from values,
// and values from the network kept on one line. The diagnosis words in Text;
// the report in UTF-8 as it prints, so bytes it only passes on stay as
// received.
#include <initializer_list>
#include <string>
#include <string_view>

#include "cli/CliOptions.h"
#include "common/Text.h"

namespace velmor::cli {

template <typename Char>
struct BasicWords {
  std::basic_string_view<Char> en;
  std::basic_string_view<Char> hu;
};
using Words = BasicWords<char16_t>;
using Words8 = BasicWords<char>;

inline TextView Pick(Language language, Words words) { return language == Language::en ? words.en : words.hu; }
inline std::string_view Pick(Language language, Words8 words) { return language == Language::en ? words.en : words.hu; }
// The same as a string, for a line that is built on.
inline std::string In(Language language, Words8 words) { return std::string(Pick(language, words)); }

template <typename Char>
struct BasicVar {
  std::basic_string_view<Char> name;
  std::basic_string<Char> value;
};
using Var = BasicVar<char16_t>;
using Var8 = BasicVar<char>;

namespace wording_detail {

// Replaces each {name} of the template by its value in one pass: a value is
// never searched for places. A {name} without a value stays as written.
template <typename Char>
std::basic_string<Char> Fill(std::basic_string_view<Char> templ, std::initializer_list<BasicVar<Char>> vars) {
  std::basic_string<Char> out;
  for (std::size_t i = 0; i < templ.size();) {
    if (templ[i] == Char('{')) {
      const auto close = templ.find(Char('}'), i);
      if (close != std::basic_string_view<Char>::npos) {
        const auto name = templ.substr(i + 1, close - i - 1);
        const BasicVar<Char>* found = nullptr;
        for (const BasicVar<Char>& v : vars) {
          if (v.name == name) {
            found = &v;
            break;
          }
        }
        if (found != nullptr) {
          out += found->value;
          i = close + 1;
          continue;
        }
      }
    }
    out += templ[i++];
  }
  return out;
}

}  // namespace wording_detail

inline Text Fill(TextView templ, std::initializer_list<Var> vars) { return wording_detail::Fill(templ, vars); }
inline std::string Fill(std::string_view templ, std::initializer_list<Var8> vars) {
  return wording_detail::Fill(templ, vars);
}

// A value from the network or the user on one line of plain text: control
// characters become spaces, so a line break in it cannot forge a line of the
// report.
inline std::string OneLine(std::string_view utf8) {
  std::string out(utf8);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return out;
}
inline Text OneLineText(std::string_view utf8) {
  Text text = FromUtf8(utf8);
  for (char16_t& c : text) {
    if (c < u' ' || c == 0x7F) c = u' ';
  }
  return text;
}

}  // namespace velmor::cli
