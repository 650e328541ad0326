#include "toolkit/Label.h"

#include "toolkit/TextLayout.h"
#include "toolkit/WinControl.h"

namespace velmor::vcl {

TLabel::TLabel(TWinControl& parent) : TGraphicControl(parent) {}

void TLabel::SetCaption(TextView caption) {
  if (caption == caption_) return;
  caption_ = Text(caption);
  LookChanged();
}

void TLabel::SetAlignment(TAlignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  Invalidate();
}

void TLabel::SetAutoSize(bool autoSize) {
  if (autoSize == autoSize_) return;
  autoSize_ = autoSize;
  AdjustBounds();
}

void TLabel::SetWordWrap(bool wordWrap) {
  if (wordWrap == wordWrap_) return;
  wordWrap_ = wordWrap;
  LookChanged();
}

void TLabel::SetTransparent(bool transparent) {
  if (transparent == transparent_) return;
  transparent_ = transparent;
  Invalidate();
}

void TLabel::LookChanged() {
  AdjustBounds();
  Invalidate();
}

void TLabel::AdjustBounds() {
  // Measuring needs the platform's fonts, which exist once the window does;
  // until then the box keeps the size it was given.
  if (!autoSize_ || wordWrap_ || Parent() == nullptr || !Parent()->HandleAllocated()) return;
  const TSize size = Platform().MeasureText(Font(), caption_);
  // A right-aligned label keeps its right edge, as its text does.
  const int left = alignment_ == TAlignment::taRightJustify ? BoundsRect().Right - size.cx : Left();
  SetBounds(left, Top(), size.cx, size.cy);
}

void TLabel::Paint(ICanvas& canvas) {
  const TRect box = BoundsRect();
  // Transparency needs visual styles; the classic look paints the box.
  if (!transparent_ || !Platform().VisualStylesEnabled()) canvas.FillRect(box, Color());
  canvas.SetClip(box);
  canvas.SetFont(Font());
  const int lineHeight = canvas.LineHeight();
  const auto measure = [&canvas](TextView s) { return canvas.TextWidth(s); };
  const auto lines = LayoutText(caption_, wordWrap_ ? box.Width() : -1, measure);
  int y = box.Top;
  for (const Text& line : lines) {
    if (y >= box.Bottom) break;
    int x = box.Left;
    if (alignment_ == TAlignment::taRightJustify) {
      x = box.Right - canvas.TextWidth(line);
    } else if (alignment_ == TAlignment::taCenter) {
      x = box.Left + (box.Width() - canvas.TextWidth(line)) / 2;
    }
    canvas.DrawLine(x, y, line);
    y += lineHeight;
  }
  canvas.ResetClip();
}

}  // namespace velmor::vcl
