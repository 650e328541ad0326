#pragma once
// A box that holds other controls: its own window, in its colour, with a
// bevelled edge.
#include "toolkit/WinControl.h"

namespace velmor::vcl {

class TPanel : public TWinControl {
 public:
  explicit TPanel(TWinControl& parent);
  TWindowKind Kind() const override { return TWindowKind::Panel; }

  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut bevel);
  // The caption is drawn centred only when shown.
  bool ShowCaption() const { return showCaption_; }
  void SetShowCaption(bool show);

 protected:
  void PaintBackground(ICanvas& canvas) override;

 private:
  TBevelCut bevelOuter_ = TBevelCut::bvRaised;
  bool showCaption_ = true;
};

}  // namespace velmor::vcl
