#pragma once
// A text label: painted by its window in its font and colour, on its own
// background colour or (transparent) on whatever lies beneath.
#include "toolkit/GraphicControl.h"

namespace velmor::vcl {

class TLabel : public TGraphicControl {
 public:
  explicit TLabel(TWinControl& parent);

  const Text& Caption() const { return caption_; }
  void SetCaption(TextView caption);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);

  // Sized to its text (width and height) whenever the text or font changes
  // once the window exists; otherwise the box keeps its set size.
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool autoSize);

  // Words wrap onto further lines inside the box; without it only CR LF
  // starts a new line. Text beyond the box is cut off either way.
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool wordWrap);

  bool Transparent() const { return transparent_; }
  void SetTransparent(bool transparent);

  void Paint(ICanvas& canvas) override;

  // Fits the box to the text now, when the platform can measure it.
  void AdjustBounds();

 protected:
  void LookChanged() override;
  void ParentWindowCreated() override { AdjustBounds(); }

 private:
  Text caption_;
  TAlignment alignment_ = TAlignment::taLeftJustify;
  bool autoSize_ = true;
  bool wordWrap_ = false;
  bool transparent_ = false;
};

}  // namespace velmor::vcl
