/*
 * Splits text at its line breaks and, when a wrap width is given, breaks each resulting line again
 * by measured width. LayoutText drives both steps: SplitLines yields views into the caller's text,
 * and Wrap appends the wrapped lines to the one output vector.
 */
#include "toolkit/TextLayout.h"

namespace velmor::vcl {

namespace {

// A trailing break still yields a last, empty line: "a\n" gives "a" and "".
std::vector<TextView> SplitLines(TextView text) {
  std::vector<TextView> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    lines.push_back(text.substr(start, i - start));
    // CR LF counts as one break; skipping its LF keeps it from ending an extra empty line.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

// Greedy: each line takes as many whole words as fit; the blanks where it
// breaks are dropped.
void Wrap(TextView para, int wrapWidth, const std::function<int(TextView)>& textWidth, std::vector<Text>& out) {
  // An empty line still yields one line, so blank lines keep their place.
  if (para.empty()) {
    out.emplace_back();
    return;
  }
  std::size_t start = 0;
  while (start < para.size()) {
    std::size_t fit = TextView::npos;
    std::size_t from = start;
    for (;;) {
      const std::size_t space = para.find(u' ', from);
      const std::size_t end = space == TextView::npos ? para.size() : space;
      // The first word is always taken while fit is still npos, so a word wider than the line
      // stands alone.
      if (fit != TextView::npos && textWidth(para.substr(start, end - start)) > wrapWidth) break;
      fit = end;
      if (space == TextView::npos) break;
      from = space + 1;
    }
    TextView line = para.substr(start, fit - start);
    // Trailing blanks are trimmed only where the line breaks; the paragraph's last line keeps its
    // own.
    if (fit < para.size()) {
      while (!line.empty() && line.back() == u' ') line.remove_suffix(1);
    }
    out.emplace_back(line);
    start = fit;
    while (start < para.size() && para[start] == u' ') ++start;
  }
}

}  // namespace

std::vector<Text> LayoutText(TextView text, int wrapWidth, const std::function<int(TextView)>& textWidth) {
  std::vector<Text> out;
  for (const TextView line : SplitLines(text)) {
    // A negative width never calls textWidth, so MeasureText can pass null.
    if (wrapWidth < 0) {
      out.emplace_back(line);
    } else {
      Wrap(line, wrapWidth, textWidth, out);
    }
  }
  return out;
}

}  // namespace velmor::vcl
