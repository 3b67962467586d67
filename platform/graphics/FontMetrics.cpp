/*
 * Converts font units to whole pixels and searches for the em that fits a requested cell height,
 * using the same rounding for both so that they agree.
 */
#include "platform/graphics/FontMetrics.h"

#include <algorithm>
#include <cctype>

namespace korvenel {

int32_t CeilPixels(int64_t Units, int64_t UnitsPerEm, int32_t Em) {
  return static_cast<int32_t>((Units * Em + UnitsPerEm - 1) / UnitsPerEm);
}

int32_t RoundPixels(int64_t Units, int64_t UnitsPerEm, int32_t Em) {
  return static_cast<int32_t>((Units * Em + UnitsPerEm / 2) / UnitsPerEm);
}

TCell CellAt(const TFaceMetrics& Metrics, int32_t Em) {
  return {CeilPixels(Metrics.Ascent, Metrics.UnitsPerEm, Em),
          CeilPixels(Metrics.Descent, Metrics.UnitsPerEm, Em)};
}

int32_t EmFor(const TFaceMetrics& Metrics, int32_t Height) {
  if (Height == 0) return DefaultEm;
  // Limiting before negating also keeps the lowest int32_t from overflowing.
  if (Height < 0) return -std::max(Height, -MaxEm);
  const int64_t unrounded =
      int64_t{Height} * Metrics.UnitsPerEm / (Metrics.Ascent + Metrics.Descent);
  // With the default metrics, height 12 starts at em 10, whose cell is 10 + 3 = 13, so the loop
  // settles on em 9 with 9 + 2 = 11.
  auto em = static_cast<int32_t>(std::clamp<int64_t>(unrounded, 1, MaxEm));
  // A cell is never less than its unrounded extent, so only rounding can make it too tall.
  while (em > 1 && CellAt(Metrics, em).Height() > Height)
    --em;
  return em;
}

// The lowered key serves only the comparison; other names return with their case intact.
std::vector<std::string> FamiliesFor(const std::string& Name) {
  std::string key = Name;
  for (char& c : key)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (key == "ms sans serif" || key == "ms shell dlg" || key == "microsoft sans serif")
    return {"Liberation Sans", "sans-serif"};
  return {Name};
}

}  // namespace korvenel
