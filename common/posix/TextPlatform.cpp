#include <locale.h>
#include <wctype.h>

#include "common/Text.h"

namespace velmor {

Text LowerCase(TextView text) {
  // C.UTF-8 carries the full Unicode case tables, whatever the user's locale.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  Text out(text);
  for (auto& c : out) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // astral letters keep their case
    const wint_t lower = utf8 ? towlower_l(c, utf8) : towlower(c);
    if (lower <= 0xFFFF) c = static_cast<char16_t>(lower);
  }
  return out;
}

}  // namespace velmor
