#pragma once
// A control without a window of its own: the window it sits on paints it, in
// the order the controls were created, each over the earlier ones.
#include "toolkit/Canvas.h"
#include "toolkit/Control.h"

namespace velmor::vcl {

class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TWinControl& parent);
  ~TGraphicControl() override;
  // Paints the control inside its BoundsRect, in its parent's coordinates.
  void Paint(ICanvas& canvas) override = 0;

 protected:
  IWindowBackend* ShowingWindow() const override;
};

}  // namespace velmor::vcl
