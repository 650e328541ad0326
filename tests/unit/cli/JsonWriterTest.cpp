/*
 * Checks the JSON text built from UTF-16 Text and from byte strings. The escaping table pins which
 * characters JsonString escapes and how it writes the rest as UTF-8. The writer tests pin how
 * ill-formed bytes are replaced and how Finish lays out nesting: two-space indentation, commas
 * only between members, empty containers on one line and a trailing newline.
 */
#include <gtest/gtest.h>

#include "cli/JsonWriter.h"

namespace velmor::cli {
namespace {

struct EscapeCase {
  const char* name;
  Text text;
  std::string want;
};

const EscapeCase kEscapes[] = {
    {"plain", u"abc", "\"abc\""},
    {"quote and backslash", u"a\"b\\c", "\"a\\\"b\\\\c\""},
    {"the short escapes", u"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
    {"other controls", Text(u"\x01\x1f", 2) + Text(1, u'\0'), "\"\\u0001\\u001f\\u0000\""},
    {"DEL and slash stay", u"\x7f/", "\"\x7f/\""},
    {"Hungarian letters as UTF-8", u"kapcsol\u00f3d\u00e1s \u0151\u0171",
     "\"kapcsol\xc3\xb3\x64\xc3\xa1s \xc5\x91\xc5\xb1\""},
    {"line and paragraph separators", u"\u2028\u2029", "\"\\u2028\\u2029\""},
    {"a pair of surrogates", u"\U0001F600", "\"\xf0\x9f\x98\x80\""},
    {"a lone surrogate becomes U+FFFD", Text(1, static_cast<char16_t>(0xD800)) + u"x", "\"\xef\xbf\xbdx\""},
};

TEST(JsonWriter, Escaping) {
  for (const EscapeCase& tc : kEscapes) {
    // All cases run in one test, so the trace names the row that failed.
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(JsonString(tc.text), tc.want);
  }
}

TEST(JsonWriter, IllFormedUtf8BecomesReplacementCharacters) {
  JsonWriter j;
  // The explicit length keeps every byte; the two trailing bytes form no valid UTF-8 and each
  // yields one U+FFFD.
  j.String(std::string_view("a\xff\xc3", 3));
  EXPECT_EQ(j.Finish(), "\"a\xef\xbf\xbd\xef\xbf\xbd\"\n");
}

TEST(JsonWriter, NestingCommasAndEmptyContainers) {
  JsonWriter j;
  j.BeginObject();
  j.Key("a");
  j.Number(-1);
  j.Key("list");
  j.BeginArray();
  j.Bool(true);
  j.Null();
  j.BeginObject();
  j.EndObject();
  j.BeginArray();
  j.EndArray();
  j.EndArray();
  j.Key("k\"ey");
  j.String("v");
  j.EndObject();
  EXPECT_EQ(j.Finish(),
            "{\n"
            "  \"a\": -1,\n"
            "  \"list\": [\n"
            "    true,\n"
            "    null,\n"
            "    {},\n"
            "    []\n"
            "  ],\n"
            "  \"k\\\"ey\": \"v\"\n"
            "}\n");
}

}  // namespace
}  // namespace velmor::cli
