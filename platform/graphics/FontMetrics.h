#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvenel {

// The arithmetic every font engine shares: how a requested height becomes an em, and the
// text cell of a face at that em, both parts rounded up to whole pixels as Windows does.

// A height of 0 asks for the default size; larger ems than MaxEm are drawn at MaxEm, since
// nothing on a screen needs more.
constexpr int32_t DefaultEm = 11;
constexpr int32_t MaxEm = 1000;

// A font's vertical extent in its own units. The defaults are Arial's proportions, those of
// the fonts the window was designed with, which stand in where no font file can be opened.
struct TFaceMetrics {
  int64_t UnitsPerEm = 2048;
  int64_t Ascent = 1854;
  int64_t Descent = 434;
};
// Arial's capital height and digit advance, in the same units.
constexpr int64_t ArialCapHeight = 1467;
constexpr int64_t ArialDigitAdvance = 1139;

// The text cell at one em, in whole pixels.
struct TCell {
  int32_t Ascent = 0;
  int32_t Descent = 0;
  int32_t Height() const { return Ascent + Descent; }
};

// Units of a face with UnitsPerEm to the em, at Em pixels: rounded up, or to the nearest.
int32_t CeilPixels(int64_t Units, int64_t UnitsPerEm, int32_t Em);
int32_t RoundPixels(int64_t Units, int64_t UnitsPerEm, int32_t Em);

TCell CellAt(const TFaceMetrics& Metrics, int32_t Em);

// A negative height is the em itself (at most MaxEm); a positive one is a cell height, met by
// the largest em whose cell fits in it (or em 1); 0 is DefaultEm.
int32_t EmFor(const TFaceMetrics& Metrics, int32_t Height);

// The families to ask the system for when a font named Name is wanted, best first, compared
// without case. The Windows dialog faces, which other systems do not have, go to Liberation
// Sans, whose metrics are Arial's, before any generic sans-serif; any other name is itself.
std::vector<std::string> FamiliesFor(const std::string& Name);

}  // namespace korvenel
