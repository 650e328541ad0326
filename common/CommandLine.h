#pragma once
#include <vector>

#include "common/Text.h"

namespace velmor {

// Splits a Windows command line into its items, the program as invoked first.
// Characters up to U+0020 separate items; a double quote opens a stretch that
// runs to the next double quote or the end, in which blanks do not separate;
// the quotes themselves are dropped and nothing escapes them. A "" pair where
// an item would begin is skipped like a blank. An item that comes out empty
// (a lone quote at the end) ends the list, so no item is ever empty.
std::vector<Text> SplitCommandLine(TextView line);

}  // namespace velmor
