#pragma once
// A rectangle: outline in the pen, inside filled with the brush.
#include "toolkit/GraphicControl.h"

namespace velmor::vcl {

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
  TPenStyle Style = TPenStyle::psSolid;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
};

class TShape : public TGraphicControl {
 public:
  explicit TShape(TWinControl& parent);

  const TPen& Pen() const { return pen_; }
  void SetPen(const TPen& pen);
  const TBrush& Brush() const { return brush_; }
  void SetBrush(const TBrush& brush);

  // The brush fills the whole box, the pen's outline lies inside its edge;
  // a clear pen leaves the brush to the edge.
  void Paint(ICanvas& canvas) override;

 private:
  TPen pen_{};
  TBrush brush_{};
};

}  // namespace velmor::vcl
