#include "toolkit/fltk/FormBackend.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include "toolkit/fltk/FltkCanvas.h"
#include "toolkit/fltk/FltkFonts.h"

namespace velmor::vcl::fltk {

namespace {

// The FLTK window: paints the form's face and graphic controls into its
// off-screen buffer, then its child widgets, and passes the mouse, Alt+F4
// and the window manager's close request to the form.
class FormWidget final : public Fl_Double_Window {
 public:
  explicit FormWidget(TForm& form)
      : Fl_Double_Window(form.Left(), form.Top(), form.Width(), form.Height()), form_(form) {
    end();
    border(0);
    resizable(nullptr);
    box(FL_FLAT_BOX);
    color(ToFl(form.Color()));
    xclass("VelmorCheck");
    callback(&FormWidget::Closing, this);
  }

  void draw() override {
    if ((damage() & ~FL_DAMAGE_CHILD) != 0) {
      FltkCanvas canvas(0, 0);
      form_.PaintWindow(canvas);
    }
    draw_children();
  }

  int handle(int event) override {
    switch (event) {
      case FL_PUSH:
        if (Fl_Double_Window::handle(event) != 0) return 1;
        form_.MouseDown(Mouse());
        return 1;
      case FL_DRAG:
        return 1;
      case FL_RELEASE:
        form_.MouseUp(Mouse());
        return 1;
      case FL_ENTER:
      case FL_MOVE:
        Fl_Double_Window::handle(event);
        UpdateCursor();
        return 1;
      case FL_LEAVE:
        shownCursor_ = -1;
        return Fl_Double_Window::handle(event);
      case FL_KEYBOARD:
      case FL_SHORTCUT:
        // Without a window manager nobody else turns Alt+F4 into a close request.
        if (Fl::event_key() == FL_F + 4 && Fl::event_alt() != 0) {
          form_.CloseRequested();
          return 1;
        }
        // The form moves the focus itself (DialogKeyEvent), as on Windows:
        // no group's own Tab and arrow-key navigation.
        if (event == FL_KEYBOARD) return 0;
        break;
      default:
        break;
    }
    return Fl_Double_Window::handle(event);
  }

  bool DialogKey(TDialogKey key) {
    const auto* own = static_cast<const FltkWindow*>(form_.Backend());
    return form_.DialogKey(key, own != nullptr ? own->Holding(Fl::focus()) : nullptr);
  }

  void resize(int x, int y, int w, int h) override {
    Fl_Double_Window::resize(x, y, w, h);
    // The window manager may place or size the window itself.
    const TRect bounds = Bounds(x, y, w, h);
    if (bounds != form_.BoundsRect()) form_.Resized(bounds);
  }

 private:
  static TPoint Mouse() { return {Fl::event_x(), Fl::event_y()}; }

  void UpdateCursor() {
    for (int k = 0; k < children(); ++k) {
      Fl_Widget* c = child(k);
      // Edits and the panel choose their own pointer.
      if (c->visible() != 0 && Fl::event_inside(c) != 0) {
        shownCursor_ = -1;
        return;
      }
    }
    const Fl_Cursor wanted = form_.CursorAt(Mouse()) == TCursor::crHandPoint ? FL_CURSOR_HAND : FL_CURSOR_DEFAULT;
    if (wanted == shownCursor_) return;
    cursor(wanted);
    shownCursor_ = wanted;
  }

  // FLTK calls the window's callback for the window manager's delete-window
  // message and also for Escape; a form does not close on Escape.
  static void Closing(Fl_Widget*, void* self) {
    if (Fl::event() != FL_CLOSE) return;
    static_cast<FormWidget*>(self)->form_.CloseRequested();
  }

  TForm& form_;
  int shownCursor_ = -1;
};

}  // namespace

bool DialogKeyEvent(Fl_Window* window) {
  auto* form = dynamic_cast<FormWidget*>(window);
  // Only our forms' windows, and none behind a modal box.
  if (form == nullptr || (Fl::modal() != nullptr && Fl::modal() != window)) return false;
  // Alt with a key is a system key on Windows, which the form never sees.
  if (Fl::event_alt() != 0) return false;
  switch (Fl::event_key()) {
    case FL_Tab: return form->DialogKey(Fl::event_shift() != 0 ? TDialogKey::ShiftTab : TDialogKey::Tab);
    case FL_Enter:
    case FL_KP_Enter: return form->DialogKey(TDialogKey::Enter);
    case FL_Escape: return form->DialogKey(TDialogKey::Escape);
    default: return false;
  }
}

FormBackend::FormBackend(TForm& form) : FltkWindow(form, nullptr), caption_(form.Caption()) {
  Fl_Group::current(nullptr);
  auto* window = new FormWidget(form);
  window->copy_label(ToUtf8(caption_).c_str());
  Attach(window);
}

Fl_Group* FormBackend::Group() { return static_cast<Fl_Group*>(Widget()); }

void FormBackend::SetBounds(const TRect& bounds) {
  auto* window = static_cast<Fl_Window*>(Widget());
  window->resize(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
  // The user cannot resize it.
  window->size_range(bounds.Width(), bounds.Height(), bounds.Width(), bounds.Height());
}

void FormBackend::SetText(TextView text) {
  caption_ = Text(text);
  Widget()->copy_label(ToUtf8(caption_).c_str());
}

Text FormBackend::GetText() const { return caption_; }

void FormBackend::ShowWindow(TWindowState state) {
  auto* window = static_cast<Fl_Window*>(Widget());
  window->show();
  if (state == TWindowState::wsMinimized) window->iconize();
}

}  // namespace velmor::vcl::fltk
