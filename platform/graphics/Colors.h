#pragma once

#include <array>
#include <cstdint>

namespace korvenel {

// A colour: either a plain RGB value 0x00RRGGBB, or a system colour, which has the top bit
// set and an index into the system colour table in its low byte. A pixel is always a plain
// 0x00RRGGBB value.
using TColor = uint32_t;
using TPixel = uint32_t;

constexpr TColor SystemColorFlag = 0x80000000u;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0xFF0000;

enum TSystemColorIndex : uint32_t {
  SysWindowFrame = 6,
  SysWindowText = 8,
  SysBtnFace = 15,
  SysBtnShadow = 16,
  SysGrayText = 17,
  SysBtnText = 18,
  SysBtnHighlight = 20,
  Sys3DDkShadow = 21,
  Sys3DLight = 22,
  SysColorCount = 32
};

constexpr TColor clWindowFrame = SystemColorFlag | SysWindowFrame;
constexpr TColor clWindowText = SystemColorFlag | SysWindowText;
constexpr TColor clBtnFace = SystemColorFlag | SysBtnFace;
constexpr TColor clBtnShadow = SystemColorFlag | SysBtnShadow;
constexpr TColor clGrayText = SystemColorFlag | SysGrayText;
constexpr TColor clBtnText = SystemColorFlag | SysBtnText;
constexpr TColor clBtnHighlight = SystemColorFlag | SysBtnHighlight;
constexpr TColor cl3DDkShadow = SystemColorFlag | Sys3DDkShadow;
constexpr TColor cl3DLight = SystemColorFlag | Sys3DLight;

// The program's one table of system colours. It starts with the classic desktop scheme; a
// display may fill it from the system before the window is built.
class TSystemColors {
 public:
  TSystemColors();
  void Set(TSystemColorIndex Index, TPixel Value) { FTable[Index] = Value; }
  TPixel Get(TSystemColorIndex Index) const { return FTable[Index]; }

 private:
  std::array<TPixel, SysColorCount> FTable{};
};

TSystemColors& SystemColors();

// The pixel value a colour stands for now.
inline TPixel ColorToRGB(TColor Color) {
  if (Color & SystemColorFlag)
    return SystemColors().Get(static_cast<TSystemColorIndex>(Color & (SysColorCount - 1)));
  return Color & 0xFFFFFF;
}

// Over laid on Under with Coverage (0 to 255) a channel: red, green and blue each blended
// with their own byte of Coverage, as subpixel text gives it, each rounded to the nearest.
constexpr TPixel BlendByChannel(TPixel Under, TPixel Over, uint32_t Coverage) {
  TPixel mixed = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t cover = (Coverage >> shift) & 0xFF;
    const uint32_t under = (Under >> shift) & 0xFF;
    const uint32_t over = (Over >> shift) & 0xFF;
    mixed |= ((over * cover + under * (255 - cover) + 127) / 255) << shift;
  }
  return mixed;
}

// The same with one coverage for all three channels, as grey anti-aliased text gives it.
constexpr TPixel Blend(TPixel Under, TPixel Over, uint8_t Alpha) {
  return BlendByChannel(Under, Over, Alpha * 0x010101u);
}

}  // namespace korvenel
