/*
 * Converts between UTF-8 bytes and code points, keeping no state but the caller's position.
 * Decoding never fails: malformed input comes out as U+FFFD and the position still moves on, so a
 * loop over any text ends. ValidUtf8 joins both directions, decoding each code point and encoding
 * it again.
 */
#include "platform/core/Utf8.h"

namespace korvenel {

char32_t NextCodePoint(std::string_view Text, size_t& Pos) {
  const auto lead = static_cast<unsigned char>(Text[Pos++]);
  if (lead < 0x80) return lead;
  size_t extra = 0;
  char32_t code = 0;
  // C0 and C1 could only start overlong forms, and F5 to FF only code points beyond U+10FFFF, so
  // they end in the last branch with stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, code = lead & 0x07;
  } else {
    return ReplacementCharacter;
  }
  for (size_t k = 0; k < extra; ++k) {
    if (Pos >= Text.size()) return ReplacementCharacter;
    const auto next = static_cast<unsigned char>(Text[Pos]);
    // The second byte's range also rules out overlong forms, surrogates and code points
    // beyond U+10FFFF, so that what has been read is always a prefix of a valid sequence.
    const unsigned char lowest = k == 0 && lead == 0xE0   ? 0xA0
                                 : k == 0 && lead == 0xF0 ? 0x90
                                                          : 0x80;
    const unsigned char highest = k == 0 && lead == 0xED   ? 0x9F
                                  : k == 0 && lead == 0xF4 ? 0x8F
                                                           : 0xBF;
    // Pos still points at the offending byte, so the next call takes it as a lead: E2 82 41 gives
    // U+FFFD, then U+0041.
    if (next < lowest || next > highest) return ReplacementCharacter;
    code = (code << 6) | (next & 0x3F);
    ++Pos;
  }
  return code;
}

void AppendUtf8(std::string& Text, char32_t Code) {
  if (Code < 0x80) {
    Text += static_cast<char>(Code);
  } else if (Code < 0x800) {
    // U+00E9 becomes C3 A9: its upper bits, 3, go into the lead and its low six, 0x29, into the
    // continuation byte.
    Text += static_cast<char>(0xC0 | (Code >> 6));
    Text += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Text += static_cast<char>(0xE0 | (Code >> 12));
    Text += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Text += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    Text += static_cast<char>(0xF0 | (Code >> 18));
    Text += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    Text += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Text += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

std::string ValidUtf8(std::string_view Text) {
  std::string valid;
  // The result can outgrow this: one stray byte becomes the three of U+FFFD.
  valid.reserve(Text.size());
  ForEachCodePoint(Text, [&](char32_t Code) { AppendUtf8(valid, Code); });
  return valid;
}

}  // namespace korvenel
