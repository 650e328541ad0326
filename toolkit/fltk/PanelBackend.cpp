/*
 * Backs a panel with an FLTK group. The group paints the panel's face through PaintWindow and then
 * draws its children. Mouse events that no child takes become panel-relative MouseDown, MouseUp
 * and cursor changes.
 */
#include "toolkit/fltk/PanelBackend.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include "toolkit/fltk/FltkCanvas.h"

namespace velmor::vcl::fltk {

namespace {

class PanelWidget final : public Fl_Group {
 public:
  explicit PanelWidget(TPanel& panel) : Fl_Group(0, 0, panel.Width(), panel.Height()), panel_(panel) {
    end();
    resizable(nullptr);  // children keep their place relative to the top-left
    box(FL_NO_BOX);
  }

  void draw() override {
    // Damage other than FL_DAMAGE_CHILD means the panel itself must be repainted; a canvas at the
    // group's x, y lets PaintWindow draw in client coordinates.
    if ((damage() & ~FL_DAMAGE_CHILD) != 0) {
      FltkCanvas canvas(x(), y());
      panel_.PaintWindow(canvas);
    }
    draw_children();
  }

  int handle(int event) override {
    switch (event) {
      case FL_PUSH:
        if (Fl_Group::handle(event) == 0) panel_.MouseDown(Mouse());
        return 1;  // a click on the box never reaches what lies beneath it
      case FL_DRAG:
        return 1;
      case FL_RELEASE:
        panel_.MouseUp(Mouse());
        return 1;
      case FL_ENTER:
      case FL_MOVE:
        if (Fl_Group::handle(event) == 0 && window() != nullptr) {
          window()->cursor(panel_.CursorAt(Mouse()) == TCursor::crHandPoint ? FL_CURSOR_HAND : FL_CURSOR_DEFAULT);
        }
        return 1;
      case FL_KEYBOARD:
        return 0;  // the form moves the focus (see FormWidget)
      default:
        return Fl_Group::handle(event);
    }
  }

 private:
  // FLTK reports window coordinates; subtracting the group's position gives the panel's client
  // point, as CursorAt and the mouse handlers expect.
  TPoint Mouse() const { return {Fl::event_x() - x(), Fl::event_y() - y()}; }
  TPanel& panel_;
};

}  // namespace

PanelBackend::PanelBackend(TPanel& panel, FltkWindow* parent) : FltkWindow(panel, parent) {
  // Without this the new group would join whatever group is open; Attach inserts it into the
  // parent's group in tab order instead.
  Fl_Group::current(nullptr);
  Attach(new PanelWidget(panel));
}

Fl_Group* PanelBackend::Group() { return static_cast<Fl_Group*>(Widget()); }

}  // namespace velmor::vcl::fltk
