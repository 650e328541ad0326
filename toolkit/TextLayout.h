#pragma once
// How a label breaks its text into lines: CR LF (or a lone CR or LF) always
// starts a new line; with a wrap width, words also move to a new line where
// the next one would not fit. A word wider than the line stands alone.
#include <functional>
#include <vector>

#include "common/Text.h"

namespace velmor::vcl {

// `wrapWidth` < 0 wraps nothing; `textWidth` measures a stretch of text.
std::vector<Text> LayoutText(TextView text, int wrapWidth, const std::function<int(TextView)>& textWidth);

}  // namespace velmor::vcl
