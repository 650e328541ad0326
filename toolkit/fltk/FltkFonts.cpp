#include "toolkit/fltk/FltkFonts.h"

#include <FL/Fl.H>

#include <map>
#include <string>
#include <utility>

namespace velmor::vcl::fltk {

Fl_Font FontFace(const TFont& font) {
  // FLTK keeps the name pointer: the strings live as long as the map.
  static std::map<std::pair<Text, bool>, std::pair<Fl_Font, std::string>> faces;
  static Fl_Font next = FL_FREE_FONT;
  const auto key = std::make_pair(font.Name, font.Bold);
  auto it = faces.find(key);
  if (it == faces.end()) {
    // FLTK's Xft names begin with a style letter: ' ' regular, 'B' bold.
    std::string name = (font.Bold ? "B" : " ") + ToUtf8(font.Name);
    it = faces.emplace(key, std::make_pair(next++, std::move(name))).first;
    Fl::set_font(it->second.first, it->second.second.c_str());
  }
  return it->second.first;
}

TColor Resolve(TColor color) {
  switch (color.system) {
    case TSystemColor::NotSystem: return color;
    case TSystemColor::BtnFace: return Rgb(240, 240, 240);
    case TSystemColor::BtnHighlight: return Rgb(255, 255, 255);
    case TSystemColor::BtnShadow: return Rgb(160, 160, 160);
    case TSystemColor::Window: return Rgb(255, 255, 255);
    case TSystemColor::WindowText: return Rgb(0, 0, 0);
  }
  return color;
}

Fl_Color ToFl(TColor color) {
  const TColor c = Resolve(color);
  return fl_rgb_color(c.r, c.g, c.b);
}

}  // namespace velmor::vcl::fltk
