/*
 * Lower-cases a copy of the text in place with Windows' own rules; since wchar_t and char16_t have
 * the same size, the buffer is passed as it is.
 */
#include <windows.h>

#include "common/Text.h"

namespace velmor {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

Text LowerCase(TextView text) {
  Text out(text);
  if (!out.empty()) {
    CharLowerBuffW(reinterpret_cast<wchar_t*>(out.data()), static_cast<DWORD>(out.size()));
  }
  return out;
}

}  // namespace velmor
