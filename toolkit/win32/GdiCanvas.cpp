/*
 * Wraps an HDC for the core's painting. The constructor sets transparent, top-left-aligned text
 * and remembers the selected font. The destructor selects that font back and removes any clip
 * region.
 */
#include "toolkit/win32/GdiCanvas.h"

#include "toolkit/win32/Wide.h"

namespace velmor::vcl::win32 {

GdiCanvas::GdiCanvas(HDC hdc, FontCache& fonts)
    : hdc_(hdc), fonts_(fonts), originalFont_(::GetCurrentObject(hdc, OBJ_FONT)) {
  ::SetBkMode(hdc_, TRANSPARENT);
  ::SetTextAlign(hdc_, TA_LEFT | TA_TOP | TA_NOUPDATECP);
}

GdiCanvas::~GdiCanvas() {
  ::SelectClipRgn(hdc_, nullptr);
  ::SelectObject(hdc_, originalFont_);
}

void GdiCanvas::FillRect(const TRect& r, TColor color) {
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  const RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  // The background colour is changed only for the opaque fill and restored, so it does not linger
  // in the DC.
  const COLORREF previous = ::SetBkColor(hdc_, ColorRef(color));
  ::ExtTextOutW(hdc_, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
  ::SetBkColor(hdc_, previous);
}

void GdiCanvas::FrameRect(const TRect& r, TColor color, int width) {
  if (width <= 0) return;
  // An outline as thick as the box is wide or high fills it.
  if (2 * width >= r.Width() || 2 * width >= r.Height()) {
    FillRect(r, color);
    return;
  }
  const int w = width;
  // The top and bottom bands span the full width and the side bands fit between them, so no pixel
  // is painted twice.
  FillRect({r.Left, r.Top, r.Right, r.Top + w}, color);
  FillRect({r.Left, r.Bottom - w, r.Right, r.Bottom}, color);
  FillRect({r.Left, r.Top + w, r.Left + w, r.Bottom - w}, color);
  FillRect({r.Right - w, r.Top + w, r.Right, r.Bottom - w}, color);
}

void GdiCanvas::SetFont(const TFont& font) {
  ::SelectObject(hdc_, fonts_.Get(font));
  ::SetTextColor(hdc_, ColorRef(font.Color));
}

int GdiCanvas::TextWidth(TextView text) {
  const std::wstring wide = Wide(text);
  SIZE size{};
  ::GetTextExtentPoint32W(hdc_, wide.c_str(), static_cast<int>(wide.size()), &size);
  return size.cx;
}

int GdiCanvas::LineHeight() {
  TEXTMETRICW tm{};
  ::GetTextMetricsW(hdc_, &tm);
  // Measures the font currently selected into the DC, so SetFont must come first for the wanted
  // font.
  return tm.tmHeight;
}

void GdiCanvas::DrawLine(int x, int y, TextView text) {
  const std::wstring wide = Wide(text);
  ::TextOutW(hdc_, x, y, wide.c_str(), static_cast<int>(wide.size()));
}

void GdiCanvas::SetClip(const TRect& r) {
  ScopedGdiObj<HRGN> region(::CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom));
  // The DC keeps a copy of the region.
  ::SelectClipRgn(hdc_, region);
}

void GdiCanvas::ResetClip() { ::SelectClipRgn(hdc_, nullptr); }

}  // namespace velmor::vcl::win32
