/*
 * Builds the FLTK button for a TButton from its caption, font and button face colour, and routes
 * the widget's callback to TButton::Pressed.
 */
#include "toolkit/fltk/ButtonBackend.h"

#include <FL/Fl_Button.H>

#include "toolkit/fltk/FltkFonts.h"

namespace velmor::vcl::fltk {

ButtonBackend::ButtonBackend(TButton& button, FltkWindow* parent) : FltkWindow(button, parent) {
  // With no current group, the new widget is not added to whatever group is open.
  Fl_Group::current(nullptr);
  auto* widget = new Fl_Button(0, 0, button.Width(), button.Height());
  widget->copy_label(ToUtf8(button.GetText()).c_str());
  widget->labelfont(FontFace(button.Font()));
  widget->labelsize(FontSize(button.Font()));
  widget->labelcolor(ToFl(button.Font().Color));
  widget->color(ToFl(clBtnFace));
  // The button is passed as user data; the lambda captures nothing, so it converts to FLTK's plain
  // callback pointer.
  widget->callback([](Fl_Widget*, void* control) { static_cast<TButton*>(control)->Pressed(); }, &button);
  Attach(widget);
}

}  // namespace velmor::vcl::fltk
