#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace korvenel {

// A 32 by 32 (or other size) image with 8-bit alpha, 0xAARRGGBB a pixel, rows top to bottom.
struct TIconImage {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;
};

// Decodes one image of an ICO file: its first Side by Side entry (32 by 32 unless asked for
// another size), or its first entry when none is that size. The entry must hold an uncompressed
// bitmap of 1, 4, 8, 24 or 32 bits a pixel. Pixels the 1-bit mask covers get alpha 0; a 32-bit
// image keeps its own alpha, unless that is 0 everywhere (an image made before alpha), when the
// mask decides. A file that is not such an icon gives an empty image (Width 0).
TIconImage LoadIconImage(std::span<const unsigned char> IcoFile, int32_t Side = 32);

}  // namespace korvenel
