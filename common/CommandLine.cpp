/*
 * Splits a command line into its items in a single left-to-right pass, reading through a
 * bounds-checked accessor so that running past the end looks like a NUL.
 */
#include "common/CommandLine.h"

namespace velmor {

std::vector<Text> SplitCommandLine(TextView line) {
  std::vector<Text> items;
  std::size_t i = 0;
  const std::size_t n = line.size();
  // A NUL ends the line, as it would the C string Windows hands over.
  const auto at = [&](std::size_t k) -> char16_t { return k < n ? line[k] : u'\0'; };
  for (;;) {
    // Blanks and "" pairs are skipped alternately, so `a "" b` yields just a and b.
    for (;;) {
      while (at(i) != u'\0' && IsBlank(at(i))) ++i;
      if (at(i) == u'"' && at(i + 1) == u'"') {
        i += 2;
      } else {
        break;
      }
    }
    Text item;
    while (at(i) != u'\0' && !IsBlank(at(i))) {
      if (at(i) == u'"') {
        ++i;
        while (at(i) != u'\0' && at(i) != u'"') item.push_back(line[i++]);
        // Steps over the closing quote; an unclosed stretch simply runs to the end.
        if (at(i) != u'\0') ++i;
      } else {
        item.push_back(line[i++]);
      }
    }
    // Reached when only blanks remained, or a lone quote opened nothing.
    if (item.empty()) break;
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace velmor
