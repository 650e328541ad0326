/*
 * A graphic control enters its parent's list when constructed and leaves it when destroyed. It
 * paints and invalidates through the parent's backend window.
 */
#include "toolkit/GraphicControl.h"

#include "toolkit/WinControl.h"

namespace velmor::vcl {

TGraphicControl::TGraphicControl(TWinControl& parent) : TControl(&parent) { parent.InsertGraphic(*this); }

TGraphicControl::~TGraphicControl() {
  if (Parent() != nullptr) Parent()->Remove(*this);
}

IWindowBackend* TGraphicControl::ShowingWindow() const { return Parent() != nullptr ? Parent()->Backend() : nullptr; }

}  // namespace velmor::vcl
