#pragma once
// The GDI fonts of the toolkit's font descriptions, made once and kept for
// the process's life. A font's colour is not part of it.
#include <windows.h>

#include <map>
#include <tuple>

#include "toolkit/Font.h"
#include "toolkit/win32/ScopedWin.h"

namespace velmor::vcl::win32 {

class FontCache {
 public:
  HFONT Get(const TFont& font);

 private:
  using Key = std::tuple<Text, int, bool, int>;
  std::map<Key, ScopedGdiObj<HFONT>> fonts_;
};

// A colour as GDI takes it; system colours are read when asked for, so a
// change of the user's theme shows at the next paint.
COLORREF ColorRef(TColor color);

}  // namespace velmor::vcl::win32
