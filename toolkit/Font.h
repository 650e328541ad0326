#pragma once
// A font as the controls describe it; the backends pick the real face.
#include "common/Text.h"
#include "toolkit/Types.h"

namespace velmor::vcl {

// GDI's character-set numbers (DEFAULT_CHARSET, EASTEUROPE_CHARSET); only the
// backends interpret them.
inline constexpr int CharsetDefault = 1;
inline constexpr int CharsetEastEurope = 238;

struct TFont {
  Text Name = u"Segoe UI";
  int Height = 15;  // character height in pixels (internal leading excluded)
  bool Bold = false;
  TColor Color = clWindowText;
  int Charset = CharsetDefault;
  friend bool operator==(const TFont&, const TFont&) = default;
};

}  // namespace velmor::vcl
