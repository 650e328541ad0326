#pragma once
// The FLTK face and colour for the toolkit's fonts and colours.
#include <FL/Enumerations.H>

#include "toolkit/Font.h"
#include "toolkit/Types.h"

namespace velmor::vcl::fltk {

// A font slot for the font: the face itself when installed, else an
// installed face with its widths (Carlito for "Segoe UI"), else fontconfig's
// nearest face to the name.
Fl_Font FontFace(const TFont& font);
// The size FLTK's Xft code takes is the em height in pixels, which is what
// TFont::Height means.
inline Fl_Fontsize FontSize(const TFont& font) { return static_cast<Fl_Fontsize>(font.Height); }

// System colours take Windows' default scheme, so the window looks the same.
TColor Resolve(TColor color);
Fl_Color ToFl(TColor color);

}  // namespace velmor::vcl::fltk
