/*
 * Holds the shared system colour table that ColorToRGB reads at each call.
 */
#include "platform/graphics/Colors.h"

namespace korvenel {

// Entries not set here stay 0, which is black.
TSystemColors::TSystemColors() {
  FTable[SysWindowFrame] = 0x646464;
  FTable[SysWindowText] = 0x000000;
  FTable[SysBtnFace] = 0xF0F0F0;
  FTable[SysBtnShadow] = 0xA0A0A0;
  FTable[SysGrayText] = 0x6D6D6D;
  FTable[SysBtnText] = 0x000000;
  FTable[SysBtnHighlight] = 0xFFFFFF;
  FTable[Sys3DDkShadow] = 0x696969;
  FTable[Sys3DLight] = 0xE3E3E3;
}

// Built on the first call.
TSystemColors& SystemColors() {
  static TSystemColors colors;
  return colors;
}

}  // namespace korvenel
