#include "toolkit/fltk/FltkFonts.h"

#include <FL/Fl.H>
#include <fontconfig/fontconfig.h>

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace velmor::vcl::fltk {

namespace {

// Faces to use in place of a design font Linux seldom has, best first. The
// design sizes its captions to "Segoe UI" (the proxy captions, the status
// texts, the title) and gives "Ablak bezárása" a fixed box, so the stand-in
// needs Segoe UI's widths, not merely its look. Selawik is Microsoft's own
// metric-compatible stand-in, where someone has installed it. Carlito
// (Debian's fonts-crosextra-carlito, which scripts/setup installs; Calibri's
// widths) measures at most 13 % and on average 6 % narrower than the
// design's caption widths at the design's sizes and is never wider, so no
// caption is cut, and it has the Hungarian ő and ű. fontconfig's own answer
// for the name, DejaVu Sans, runs about 20 % wider and cut the close caption
// to "Ablak bezárá". (PT Sans comes closer in width, but OCR reads its flat-
// topped 3 as 5, and the screen tests read the port off the window.)
struct StandIn {
  std::u16string_view design;
  std::initializer_list<const char*> faces;
};
const StandIn kStandIns[] = {
    {u"Segoe UI", {"Segoe UI", "Selawik", "Carlito"}},
};

// Whether fontconfig has `family` itself, not merely a face it would offer
// in its place.
bool Installed(const char* family) {
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return false;
  const auto* name = reinterpret_cast<const FcChar8*>(family);
  FcPatternAddString(pattern, FC_FAMILY, name);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  bool found = false;
  FcChar8* matched = nullptr;
  // A face may carry several family names ("DejaVu Sans", "DejaVu Sans Condensed").
  for (int i = 0; match != nullptr && !found && FcPatternGetString(match, FC_FAMILY, i, &matched) == FcResultMatch;
       ++i) {
    found = FcStrCmpIgnoreCase(matched, name) == 0;
  }
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return found;
}

// The family to ask Xft for: the first installed stand-in of a design font,
// else the name itself, which fontconfig answers with its nearest face.
std::string FamilyFor(const Text& design) {
  for (const StandIn& standIn : kStandIns) {
    if (design != standIn.design) continue;
    for (const char* face : standIn.faces) {
      if (Installed(face)) return face;
    }
  }
  return ToUtf8(design);
}

}  // namespace

Fl_Font FontFace(const TFont& font) {
  // FLTK keeps the name pointer: the strings live as long as the map.
  static std::map<std::pair<Text, bool>, std::pair<Fl_Font, std::string>> faces;
  static Fl_Font next = FL_FREE_FONT;
  const auto key = std::make_pair(font.Name, font.Bold);
  auto it = faces.find(key);
  if (it == faces.end()) {
    // FLTK's Xft names begin with a style letter: ' ' regular, 'B' bold.
    std::string name = (font.Bold ? "B" : " ") + FamilyFor(font.Name);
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
