#pragma once
// The toolkit's small value types: colours, rectangles, anchors, cursors.
#include <cstdint>

namespace velmor::vcl {

// Colours the platform decides (the user's theme on Windows); everything else
// is a fixed red, green, blue.
enum class TSystemColor : std::uint8_t { NotSystem, BtnFace, BtnHighlight, BtnShadow, Window, WindowText };

struct TColor {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  TSystemColor system = TSystemColor::NotSystem;
  friend constexpr bool operator==(const TColor&, const TColor&) = default;
};

constexpr TColor Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return TColor{r, g, b}; }
constexpr TColor SystemColor(TSystemColor which) { return TColor{0, 0, 0, which}; }

inline constexpr TColor clBlack = Rgb(0, 0, 0);
inline constexpr TColor clWhite = Rgb(255, 255, 255);
inline constexpr TColor clBtnFace = SystemColor(TSystemColor::BtnFace);
inline constexpr TColor clBtnHighlight = SystemColor(TSystemColor::BtnHighlight);
inline constexpr TColor clBtnShadow = SystemColor(TSystemColor::BtnShadow);
inline constexpr TColor clWindow = SystemColor(TSystemColor::Window);
inline constexpr TColor clWindowText = SystemColor(TSystemColor::WindowText);

struct TPoint {
  int X = 0;
  int Y = 0;
  friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
  int cx = 0;
  int cy = 0;
  friend constexpr bool operator==(const TSize&, const TSize&) = default;
};

// Right and bottom are exclusive, as in GDI: Bounds(0, 0, 10, 5) covers
// columns 0..9 and rows 0..4.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  constexpr int Width() const { return Right - Left; }
  constexpr int Height() const { return Bottom - Top; }
  constexpr bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

constexpr TRect Bounds(int left, int top, int width, int height) {
  return TRect{left, top, left + width, top + height};
}

// Which edges of its parent's client area a control keeps its distance to.
struct TAnchors {
  bool Left = true;
  bool Top = true;
  bool Right = false;
  bool Bottom = false;
  friend constexpr bool operator==(const TAnchors&, const TAnchors&) = default;
};

inline constexpr TAnchors akLeftTop{};
inline constexpr TAnchors akStretchRight{true, true, true, false};   // left, top, right
inline constexpr TAnchors akStretchBottom{true, true, false, true};  // left, top, bottom
inline constexpr TAnchors akMoveBottom{true, false, false, true};    // left, bottom

enum class TCursor : std::uint8_t { crDefault, crHandPoint };
enum class TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };
enum class TWindowState : std::uint8_t { wsNormal, wsMinimized, wsMaximized };
enum class TPenStyle : std::uint8_t { psSolid, psClear };
enum class TBrushStyle : std::uint8_t { bsSolid, bsClear };
enum class TBevelCut : std::uint8_t { bvNone, bvLowered, bvRaised };
// The keys a dialog box answers itself rather than the focused control.
enum class TDialogKey : std::uint8_t { Tab, ShiftTab, Enter, Escape };

}  // namespace velmor::vcl
