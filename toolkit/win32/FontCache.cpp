/*
 * Get looks a font up by name, height, weight and charset, and creates the GDI font only on a
 * miss. The cache keeps ownership of each handle, so callers select it but never delete it.
 */
#include "toolkit/win32/FontCache.h"

#include <algorithm>
#include <stdexcept>

namespace velmor::vcl::win32 {

HFONT FontCache::Get(const TFont& font) {
  Key key{font.Name, font.Height, font.Bold, font.Charset};
  auto found = fonts_.find(key);
  if (found != fonts_.end()) return found->second.get();

  LOGFONTW lf{};
  // A negative height asks for the character height (internal leading
  // excluded), which is how the design gives its font sizes in pixels.
  lf.lfHeight = -font.Height;
  lf.lfWeight = font.Bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = static_cast<BYTE>(font.Charset);
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  // A longer name is cut at LF_FACESIZE - 1 characters, so the zeroed last slot of lfFaceName
  // stays the terminator.
  const std::size_t length = std::min<std::size_t>(font.Name.size(), LF_FACESIZE - 1);
  std::copy_n(font.Name.begin(), length, lf.lfFaceName);

  ScopedGdiObj<HFONT> created(::CreateFontIndirectW(&lf));
  if (created.get() == nullptr) throw std::runtime_error("CreateFontIndirectW failed");
  // Inserted only after the null check, so a failed creation leaves nothing cached and the next
  // Get tries again.
  return fonts_.emplace(std::move(key), std::move(created)).first->second.get();
}

COLORREF ColorRef(TColor color) {
  switch (color.system) {
    case TSystemColor::NotSystem:
      return RGB(color.r, color.g, color.b);
    case TSystemColor::BtnFace:
      return ::GetSysColor(COLOR_BTNFACE);
    case TSystemColor::BtnHighlight:
      return ::GetSysColor(COLOR_BTNHIGHLIGHT);
    case TSystemColor::BtnShadow:
      return ::GetSysColor(COLOR_BTNSHADOW);
    case TSystemColor::Window:
      return ::GetSysColor(COLOR_WINDOW);
    case TSystemColor::WindowText:
      return ::GetSysColor(COLOR_WINDOWTEXT);
  }
  // Reached only for a system value not listed above, which falls back to the stored RGB.
  return RGB(color.r, color.g, color.b);
}

}  // namespace velmor::vcl::win32
