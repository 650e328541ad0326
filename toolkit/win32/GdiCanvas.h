#pragma once
// The controls' painter on a GDI device context (the paint handler's
// off-screen bitmap). Fills go through ExtTextOutW's opaque rectangle, which
// needs no brush.
#include <windows.h>

#include "toolkit/Canvas.h"
#include "toolkit/win32/FontCache.h"

namespace velmor::vcl::win32 {

class GdiCanvas : public ICanvas {
 public:
  GdiCanvas(HDC hdc, FontCache& fonts);
  ~GdiCanvas() override;
  GdiCanvas(const GdiCanvas&) = delete;
  GdiCanvas& operator=(const GdiCanvas&) = delete;

  void FillRect(const TRect& r, TColor color) override;
  void FrameRect(const TRect& r, TColor color, int width) override;
  void SetFont(const TFont& font) override;
  int TextWidth(TextView text) override;
  int LineHeight() override;
  void DrawLine(int x, int y, TextView text) override;
  void SetClip(const TRect& r) override;
  void ResetClip() override;

 private:
  HDC hdc_;
  FontCache& fonts_;
  HGDIOBJ originalFont_;
};

}  // namespace velmor::vcl::win32
