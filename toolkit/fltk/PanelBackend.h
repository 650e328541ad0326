#pragma once
// A panel as an FLTK group that paints its face through the core.
#include "toolkit/Panel.h"
#include "toolkit/fltk/FltkWindow.h"

namespace velmor::vcl::fltk {

class PanelBackend final : public FltkWindow {
 public:
  PanelBackend(TPanel& panel, FltkWindow* parent);
  Fl_Group* Group() override;
};

}  // namespace velmor::vcl::fltk
