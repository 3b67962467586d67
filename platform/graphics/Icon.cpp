#include "platform/graphics/Icon.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace korvenel {

namespace {

using TBytes = std::span<const unsigned char>;

constexpr size_t DirectorySize = 6;
constexpr size_t EntrySize = 16;
constexpr size_t InfoSize = 40;
constexpr int64_t MaxSide = 256;  // the largest size an ICO directory can state
constexpr uint32_t Opaque = 0xFF000000;

uint32_t Read16(TBytes Bytes, size_t At) {
  return Bytes[At] | Bytes[At + 1] << 8;
}

uint32_t Read32(TBytes Bytes, size_t At) {
  return Read16(Bytes, At) | static_cast<uint32_t>(Read16(Bytes, At + 2)) << 16;
}

// Count bytes from At, or nothing when they do not all lie inside Bytes.
std::optional<TBytes> Slice(TBytes Bytes, uint64_t At, uint64_t Count) {
  if (At > Bytes.size() || Count > Bytes.size() - At) return std::nullopt;
  return Bytes.subspan(At, Count);
}

// The bitmap of the entry to decode: the first Side by Side one, else the first one.
std::optional<TBytes> ChooseEntry(TBytes File, int32_t Side) {
  if (File.size() < DirectorySize || Read16(File, 0) != 0 || Read16(File, 2) != 1) return {};
  const size_t count = Read16(File, 4);
  if (count == 0 || File.size() < DirectorySize + count * EntrySize) return {};
  size_t entry = DirectorySize;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = DirectorySize + i * EntrySize;
    // A directory entry gives each side in a byte, 0 standing for 256.
    const auto side = [&](size_t Byte) { return File[at + Byte] == 0 ? 256 : File[at + Byte]; };
    if (side(0) == Side && side(1) == Side) {
      entry = at;
      break;
    }
  }
  return Slice(File, Read32(File, entry + 12), Read32(File, entry + 8));
}

// Where the parts of an entry's bitmap lie: colour table, colour rows and mask rows, the rows
// bottom up, each padded to a multiple of 4 bytes. The header gives twice the image's height,
// for the colour rows and the mask rows together.
struct TLayout {
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t Bits = 0;
  TBytes Palette;
  TBytes Colors;
  size_t ColorStride = 0;
  std::optional<TBytes> Mask;
  size_t MaskStride = 0;
};

bool ValidFormat(int64_t Width, int64_t Height, uint32_t Bits, uint32_t Compression) {
  const bool bits = Bits == 1 || Bits == 4 || Bits == 8 || Bits == 24 || Bits == 32;
  return Width > 0 && Width <= MaxSide && Height > 0 && Height % 2 == 0 && Height <= 2 * MaxSide &&
         bits && Compression == 0;
}

std::optional<TLayout> ReadLayout(TBytes Bitmap) {
  if (Bitmap.size() < InfoSize) return {};
  // An entry holding a PNG image starts with its signature, which reads as a header size of
  // over a gigabyte: more than the entry holds, so it is refused with other bad sizes.
  const uint32_t header = Read32(Bitmap, 0);
  const int64_t width = static_cast<int32_t>(Read32(Bitmap, 4));
  const int64_t height = static_cast<int32_t>(Read32(Bitmap, 8));
  const uint32_t bits = Read16(Bitmap, 14);
  if (header < InfoSize || !ValidFormat(width, height, bits, Read32(Bitmap, 16))) return {};
  // Images of up to 8 bits index a table of all their colours unless the header names fewer;
  // deeper images may still carry a table, which is skipped.
  const uint64_t used = Read32(Bitmap, 32);
  if (bits <= 8 && used > (1u << bits)) return {};
  const uint64_t colors = bits <= 8 && used == 0 ? 1u << bits : used;
  TLayout layout;
  layout.Width = static_cast<int32_t>(width);
  layout.Height = static_cast<int32_t>(height / 2);
  layout.Bits = bits;
  layout.ColorStride = (width * bits + 31) / 32 * 4;
  layout.MaskStride = (width + 31) / 32 * 4;
  const uint64_t rows = header + colors * 4;  // where the colour rows begin
  const uint64_t masks = rows + layout.ColorStride * layout.Height;
  const auto palette = Slice(Bitmap, header, colors * 4);
  const auto pixels = Slice(Bitmap, rows, layout.ColorStride * layout.Height);
  if (!palette || !pixels) return {};
  layout.Palette = *palette;
  layout.Colors = *pixels;
  layout.Mask = Slice(Bitmap, masks, layout.MaskStride * layout.Height);
  return layout;
}

// Row Y of an image stored bottom up.
TBytes Row(TBytes Rows, size_t Stride, int32_t Height, int32_t Y) {
  return Rows.subspan((Height - 1 - Y) * Stride, Stride);
}

bool MaskBit(TBytes Row, int32_t X) {
  return Row[X / 8] >> (7 - X % 8) & 1;
}

// The pixel at X of a colour row, opaque; nothing when it names a colour past the table.
std::optional<uint32_t> ColorAt(const TLayout& Layout, TBytes Row, int32_t X) {
  if (Layout.Bits == 32) return Read32(Row, X * 4);
  if (Layout.Bits == 24) return Opaque | Row[X * 3] | Row[X * 3 + 1] << 8 | Row[X * 3 + 2] << 16;
  const size_t bit = static_cast<size_t>(X) * Layout.Bits;
  const size_t index = Row[bit / 8] >> (8 - Layout.Bits - bit % 8) & ((1u << Layout.Bits) - 1);
  if (index * 4 >= Layout.Palette.size()) return {};
  return Opaque | (Read32(Layout.Palette, index * 4) & 0xFFFFFF);
}

bool HasAlpha(const TIconImage& Image) {
  return std::any_of(Image.Pixels.begin(), Image.Pixels.end(),
                     [](uint32_t Pixel) { return Pixel >> 24; });
}

// Clears the pixels the mask covers; a 32-bit image with alpha of its own keeps that instead.
void ApplyMask(const TLayout& Layout, TIconImage& Image) {
  if (Layout.Bits == 32) {
    if (HasAlpha(Image)) return;
    for (uint32_t& p : Image.Pixels)
      p |= Opaque;
  }
  if (!Layout.Mask) return;
  for (int32_t y = 0; y < Image.Height; ++y) {
    const TBytes row = Row(*Layout.Mask, Layout.MaskStride, Image.Height, y);
    for (int32_t x = 0; x < Image.Width; ++x)
      if (MaskBit(row, x)) Image.Pixels[y * Image.Width + x] = 0;
  }
}

std::optional<TIconImage> Decode(const TLayout& Layout) {
  // Only a 32-bit image, which has alpha of its own, may come without a mask.
  if (!Layout.Mask && Layout.Bits != 32) return {};
  TIconImage image{Layout.Width, Layout.Height, {}};
  image.Pixels.reserve(static_cast<size_t>(Layout.Width) * Layout.Height);
  for (int32_t y = 0; y < Layout.Height; ++y) {
    const TBytes row = Row(Layout.Colors, Layout.ColorStride, Layout.Height, y);
    for (int32_t x = 0; x < Layout.Width; ++x) {
      const auto color = ColorAt(Layout, row, x);
      if (!color) return {};
      image.Pixels.push_back(*color);
    }
  }
  ApplyMask(Layout, image);
  return image;
}

}  // namespace

TIconImage LoadIconImage(std::span<const unsigned char> IcoFile, int32_t Side) {
  const auto bitmap = ChooseEntry(IcoFile, Side);
  const auto layout = bitmap ? ReadLayout(*bitmap) : std::nullopt;
  const auto image = layout ? Decode(*layout) : std::nullopt;
  return image ? *image : TIconImage{};
}

}  // namespace korvenel
