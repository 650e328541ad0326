#include "toolkit/fltk/EditBackend.h"

#include <FL/Fl_Input.H>
#include <FL/Fl_Secret_Input.H>

#include "toolkit/fltk/FltkFonts.h"

namespace velmor::vcl::fltk {

EditBackend::EditBackend(TEdit& edit, FltkWindow* parent) : FltkWindow(edit, parent) {
  Fl_Group::current(nullptr);
  // FLTK's secret input shows a fixed mask character for each one typed.
  Fl_Input* input = edit.PasswordChar() != 0 ? new Fl_Secret_Input(0, 0, edit.Width(), edit.Height())
                                             : new Fl_Input(0, 0, edit.Width(), edit.Height());
  input->box(FL_DOWN_BOX);
  input->color(ToFl(edit.Color()));
  input->textfont(FontFace(edit.Font()));
  input->textsize(FontSize(edit.Font()));
  input->textcolor(ToFl(edit.Font().Color));
  input->value(ToUtf8(edit.TWinControl::GetText()).c_str());
  Attach(input);
}

void EditBackend::SetText(TextView text) { static_cast<Fl_Input*>(Widget())->value(ToUtf8(text).c_str()); }

void EditBackend::SelectAll() {
  auto* input = static_cast<Fl_Input*>(Widget());
  // The cursor at the end, the mark at the start.
  input->position(input->size(), 0);
}

Text EditBackend::GetText() const { return FromUtf8(static_cast<Fl_Input*>(Widget())->value()); }

Secret EditBackend::GetSecretText() const {
  const auto* input = static_cast<const Fl_Input*>(Widget());
  return Secret::FromUtf8(std::string_view(input->value(), static_cast<std::size_t>(input->size())));
}

EditBackend::~EditBackend() {
  // FLTK frees its input buffer without clearing it; a password's is
  // wiped first. (Fl_Input_ keeps the text in its own buffer once anything
  // is typed or set, so value() points into memory FLTK owns. The copies
  // FLTK leaves while the buffer grows, and its undo buffer, are out of
  // our reach.)
  auto* input = static_cast<Fl_Input*>(Widget());
  if (input != nullptr && input->input_type() == FL_SECRET_INPUT && input->size() > 0) {
    WipeMemory(const_cast<char*>(input->value()), static_cast<std::size_t>(input->size()));
  }
}

}  // namespace velmor::vcl::fltk
