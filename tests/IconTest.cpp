#include "platform/graphics/Icon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "platform/core/EmbeddedFile.h"

namespace korvenel {

KORVENEL_EMBEDDED_FILE(MainIcon)

namespace {

using TFile = std::vector<unsigned char>;

// ---- Building ICO files --------------------------------------------------------------------

// One image to write into an ICO file.
struct TImageParams {
  int32_t Width = 0;
  int32_t Height = 0;
  uint16_t Bits = 4;
  std::vector<uint32_t> Palette;  // 0x00RRGGBB each; written as the colour table
  std::vector<uint32_t> Pixels;   // top row first: colour indices up to 8 bits, else 0xAARRGGBB
  std::vector<bool> Mask;         // top row first, true where transparent; empty: no mask
};

void Put16(TFile& File, uint32_t Value) {
  File.push_back(Value & 0xFF);
  File.push_back(Value >> 8 & 0xFF);
}

void Put32(TFile& File, uint32_t Value) {
  Put16(File, Value & 0xFFFF);
  Put16(File, Value >> 16);
}

void PadRow(TFile& File, size_t Start) {
  while ((File.size() - Start) % 4)
    File.push_back(0);
}

void PutColorRow(TFile& File, const TImageParams& Params, int32_t Y) {
  const size_t start = File.size();
  uint32_t pending = 0;
  int filled = 0;
  for (int32_t x = 0; x < Params.Width; ++x) {
    const uint32_t pixel = Params.Pixels[Y * Params.Width + x];
    if (Params.Bits >= 24) {
      for (int i = 0; i < Params.Bits / 8; ++i)
        File.push_back(pixel >> (8 * i) & 0xFF);
      continue;
    }
    pending = pending << Params.Bits | pixel;
    filled += Params.Bits;
    if (filled == 8) {
      File.push_back(pending);
      pending = 0;
      filled = 0;
    }
  }
  if (filled) File.push_back(pending << (8 - filled));
  PadRow(File, start);
}

void PutMaskRow(TFile& File, const TImageParams& Params, int32_t Y) {
  const size_t start = File.size();
  for (int32_t x = 0; x < Params.Width; x += 8) {
    uint32_t byte = 0;
    for (int32_t i = 0; i < 8; ++i)
      if (x + i < Params.Width && Params.Mask[Y * Params.Width + x + i]) byte |= 0x80 >> i;
    File.push_back(byte);
  }
  PadRow(File, start);
}

// The bitmap of one entry: header, colour table, colour rows and mask rows, bottom row first.
TFile BitmapOf(const TImageParams& Params) {
  TFile bitmap;
  for (uint32_t value : {40, Params.Width, 2 * Params.Height})
    Put32(bitmap, value);
  Put16(bitmap, 1);
  Put16(bitmap, Params.Bits);
  for (uint32_t value : {0, 0, 0, 0})
    Put32(bitmap, value);
  Put32(bitmap, Params.Palette.size());
  Put32(bitmap, 0);
  for (uint32_t color : Params.Palette)
    Put32(bitmap, color);
  for (int32_t y = Params.Height - 1; y >= 0; --y)
    PutColorRow(bitmap, Params, y);
  if (!Params.Mask.empty())
    for (int32_t y = Params.Height - 1; y >= 0; --y)
      PutMaskRow(bitmap, Params, y);
  return bitmap;
}

TFile IcoOf(const std::vector<TImageParams>& Images) {
  TFile file;
  for (uint32_t value : {0u, 1u, static_cast<uint32_t>(Images.size())})
    Put16(file, value);
  std::vector<TFile> bitmaps;
  size_t offset = 6 + 16 * Images.size();
  for (const TImageParams& params : Images) {
    bitmaps.push_back(BitmapOf(params));
    file.push_back(params.Width & 0xFF);
    file.push_back(params.Height & 0xFF);
    file.push_back(params.Bits <= 4 ? 1 << params.Bits : 0);
    file.push_back(0);
    Put16(file, 1);
    Put16(file, params.Bits);
    Put32(file, bitmaps.back().size());
    Put32(file, offset);
    offset += bitmaps.back().size();
  }
  for (const TFile& bitmap : bitmaps)
    file.insert(file.end(), bitmap.begin(), bitmap.end());
  return file;
}

// What the decoder must give for Params: table colours and 24-bit pixels opaque, 32-bit pixels as
// they are, masked pixels of images without alpha cleared.
std::vector<uint32_t> ExpectedPixels(const TImageParams& Params) {
  std::vector<uint32_t> pixels;
  for (size_t i = 0; i < Params.Pixels.size(); ++i) {
    const uint32_t pixel = Params.Pixels[i];
    if (Params.Bits == 32)
      pixels.push_back(pixel);
    else if (!Params.Mask.empty() && Params.Mask[i])
      pixels.push_back(0);
    else
      pixels.push_back(0xFF000000 | (Params.Bits == 24 ? pixel & 0xFFFFFF : Params.Palette[pixel]));
  }
  return pixels;
}

// An image whose every pixel differs from its neighbours, with channels that differ from each
// other, so that swapped channels, shifted rows or flipped images show.
TImageParams PatternImage(uint16_t Bits, int32_t Width, int32_t Height, uint32_t Colors) {
  TImageParams params;
  params.Width = Width;
  params.Height = Height;
  params.Bits = Bits;
  for (uint32_t i = 0; i < Colors; ++i)
    params.Palette.push_back((i * 37 + 11) % 256 << 16 | (i * 71 + 90) % 256 << 8 |
                             (i * 13 + 200) % 256);
  for (int32_t y = 0; y < Height; ++y) {
    for (int32_t x = 0; x < Width; ++x) {
      const uint32_t n = x * 7 + y * 3 + 1;
      const uint32_t rgb = (n * 53 % 256) << 16 | (n * 29 % 256) << 8 | (n * 101 + 17) % 256;
      params.Pixels.push_back(Bits <= 8    ? n % Colors
                              : Bits == 24 ? rgb
                                           : (n * 67 % 256) << 24 | rgb);
      params.Mask.push_back((x + 2 * y) % 3 == 0);
    }
  }
  return params;
}

std::span<const unsigned char> Bytes(const TFile& File) {
  return File;
}

void ExpectEmpty(const TIconImage& Image) {
  EXPECT_EQ(Image.Width, 0);
  EXPECT_EQ(Image.Height, 0);
  EXPECT_TRUE(Image.Pixels.empty());
}

// ---- The program's icon --------------------------------------------------------------------

constexpr uint32_t Black = 0xFF000000, Grey = 0xFF808080, Silver = 0xFFC0C0C0;
constexpr uint32_t Red = 0xFFFF0000, White = 0xFFFFFFFF, Clear = 0;

TEST(MainIcon, EmbeddedBytesAreTheFile) {
  std::ifstream in(KORVENEL_MAIN_ICON_FILE, std::ios::binary);
  const TFile file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(file.empty());
  const auto bytes = MainIconBytes();
  EXPECT_EQ(TFile(bytes.begin(), bytes.end()), file);
}

TEST(MainIcon, DecodesToItsDesign) {
  const TIconImage image = LoadIconImage(MainIconBytes());
  ASSERT_EQ(image.Width, 32);
  ASSERT_EQ(image.Height, 32);
  ASSERT_EQ(image.Pixels.size(), 32u * 32u);
  struct TCase {
    int32_t X, Y;
    uint32_t Color;
  };
  // Three framed panels at x = 0, 11 and 22, ten pixels wide; bars start two pixels in.
  const TCase cases[] = {
      {0, 0, Black},    {31, 31, Black}, {10, 0, Clear},  {21, 17, Clear}, {1, 1, Grey},
      {1, 20, Grey},    {8, 20, White},  {5, 30, White},  {5, 2, Silver},  {2, 3, Red},
      {5, 3, Red},      {6, 3, Silver},  {7, 29, Red},    {8, 29, White},  {24, 3, Red},
      {25, 3, Silver},  {29, 29, Red},   {30, 29, White}, {18, 17, Red},   {19, 17, White},
      {13, 18, Silver}, {24, 4, Silver},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(image.Pixels[c.Y * 32 + c.X], c.Color) << "at (" << c.X << ", " << c.Y << ")";
}

// The 16 by 16 image: three panels six pixels wide whose outlines touch, no bevels, one column
// of bars each; nothing is transparent.
TEST(MainIcon, SmallImageDecodesToItsDesign) {
  const TIconImage image = LoadIconImage(MainIconBytes(), 16);
  ASSERT_EQ(image.Width, 16);
  ASSERT_EQ(image.Height, 16);
  ASSERT_EQ(image.Pixels.size(), 16u * 16u);
  struct TCase {
    int32_t X, Y;
    uint32_t Color;
  };
  const TCase cases[] = {
      {0, 0, Black},  {15, 15, Black}, {5, 7, Black},    {10, 7, Black},  {0, 15, Black},
      {1, 1, Silver}, {4, 14, Silver}, {1, 2, Red},      {2, 2, Red},     {3, 2, Silver},
      {3, 6, Red},    {4, 6, Silver},  {6, 8, Red},      {8, 8, Red},     {9, 8, Silver},
      {11, 14, Red},  {13, 14, Red},   {14, 14, Silver}, {11, 3, Silver}, {12, 13, Silver},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(image.Pixels[c.Y * 16 + c.X], c.Color) << "at (" << c.X << ", " << c.Y << ")";
  EXPECT_EQ(std::set<uint32_t>(image.Pixels.begin(), image.Pixels.end()),
            (std::set<uint32_t>{Black, Silver, Red}));
}

TEST(MainIcon, OnlyTheGapsBetweenPanelsAreTransparent) {
  const TIconImage image = LoadIconImage(MainIconBytes());
  ASSERT_EQ(image.Pixels.size(), 32u * 32u);
  std::set<uint32_t> colors;
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      const uint32_t pixel = image.Pixels[y * 32 + x];
      const bool gap = x == 10 || x == 21;
      EXPECT_EQ(pixel >> 24, gap ? 0u : 0xFFu) << "at (" << x << ", " << y << ")";
      if (!gap) colors.insert(pixel);
    }
  }
  EXPECT_EQ(colors, (std::set<uint32_t>{Black, Grey, Silver, Red, White}));
}

// ---- Hand-built files ----------------------------------------------------------------------

struct TFormatCase {
  uint16_t Bits;
  int32_t Width;
  int32_t Height;
  uint32_t Colors;  // size of the colour table
};

class IconFormatsTest : public testing::TestWithParam<TFormatCase> {};

TEST_P(IconFormatsTest, DecodesEveryPixel) {
  const TFormatCase c = GetParam();
  const TImageParams params = PatternImage(c.Bits, c.Width, c.Height, c.Colors);
  const TIconImage image = LoadIconImage(Bytes(IcoOf({params})));
  EXPECT_EQ(image.Width, c.Width);
  EXPECT_EQ(image.Height, c.Height);
  EXPECT_EQ(image.Pixels, ExpectedPixels(params));
}

// Widths that end mid-byte and rows that need padding, for each depth; deep images with a
// colour table, which only takes room.
INSTANTIATE_TEST_SUITE_P(Depths, IconFormatsTest,
                         testing::Values(TFormatCase{1, 5, 3, 2}, TFormatCase{1, 33, 2, 2},
                                         TFormatCase{4, 3, 2, 16}, TFormatCase{4, 32, 32, 16},
                                         TFormatCase{4, 7, 3, 5}, TFormatCase{8, 5, 2, 256},
                                         TFormatCase{8, 6, 4, 40}, TFormatCase{24, 3, 3, 0},
                                         TFormatCase{24, 4, 2, 3}, TFormatCase{32, 2, 3, 0},
                                         TFormatCase{32, 9, 5, 2}));

TEST(IconAlpha, ThirtyTwoBitsWithoutAlphaUseTheMask) {
  TImageParams params = PatternImage(32, 6, 4, 0);
  for (uint32_t& pixel : params.Pixels)
    pixel &= 0xFFFFFF;
  const TIconImage image = LoadIconImage(Bytes(IcoOf({params})));
  ASSERT_EQ(image.Pixels.size(), params.Pixels.size());
  for (size_t i = 0; i < params.Pixels.size(); ++i)
    EXPECT_EQ(image.Pixels[i], params.Mask[i] ? 0 : 0xFF000000 | params.Pixels[i]) << "pixel " << i;
}

TEST(IconAlpha, ThirtyTwoBitsNeedNoMask) {
  TImageParams params = PatternImage(32, 4, 3, 0);
  params.Mask.clear();
  const TIconImage image = LoadIconImage(Bytes(IcoOf({params})));
  EXPECT_EQ(image.Pixels, params.Pixels);
}

struct TChoiceCase {
  std::vector<int32_t> Sizes;  // square images, in the order of the directory
  size_t Chosen;
  int32_t Side = 32;  // the size asked for
};

class IconChoiceTest : public testing::TestWithParam<TChoiceCase> {};

TEST_P(IconChoiceTest, PicksTheFirstOfTheSizeAskedForElseTheFirst) {
  std::vector<TImageParams> specs;
  for (size_t i = 0; i < GetParam().Sizes.size(); ++i) {
    const int32_t side = GetParam().Sizes[i];
    specs.push_back(PatternImage(4, side, side, 16));
    specs.back().Palette[0] = 0x010101 * (i + 1);  // tells images of the same size apart
    specs.back().Mask.assign(side * side, false);
  }
  const TImageParams& chosen = specs[GetParam().Chosen];
  const TFile file = IcoOf(specs);
  const TIconImage image = GetParam().Side == 32 ? LoadIconImage(Bytes(file))
                                                 : LoadIconImage(Bytes(file), GetParam().Side);
  EXPECT_EQ(image.Pixels, ExpectedPixels(chosen));
}

INSTANTIATE_TEST_SUITE_P(Directories, IconChoiceTest,
                         testing::Values(TChoiceCase{{16, 32}, 1}, TChoiceCase{{48, 32, 16}, 1},
                                         TChoiceCase{{16, 48}, 0}, TChoiceCase{{32, 32}, 0},
                                         TChoiceCase{{24}, 0}, TChoiceCase{{32, 16}, 1, 16},
                                         TChoiceCase{{48, 16, 16}, 1, 16},
                                         TChoiceCase{{32, 48}, 1, 48}, TChoiceCase{{32, 64}, 0, 16},
                                         // 256 is written as 0 in the directory
                                         TChoiceCase{{32, 256}, 1, 256},
                                         TChoiceCase{{32, 256}, 0, 0}));

TEST(IconFormatsTest, PngEntryGivesNoImage) {
  TFile file;
  for (uint32_t value : {0, 1, 1})
    Put16(file, value);
  const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0,
                               0,    13,  'I', 'H', 'D',  'R',  0,    0,    0, 32,
                               0,    0,   0,   32,  8,    6,    0,    0,    0};
  for (uint32_t value : {32, 32, 0, 0})
    file.push_back(value);
  Put16(file, 1);
  Put16(file, 32);
  Put32(file, sizeof png);
  Put32(file, 22);
  file.insert(file.end(), std::begin(png), std::end(png));
  file.resize(file.size() + 4096, 0);  // room that a misread header size might seem to fit in
  ExpectEmpty(LoadIconImage(Bytes(file)));
}

// Images whose every byte is present but that no icon may hold.
TEST(IconFormatsTest, ImpossibleImagesGiveNoImage) {
  TImageParams wide = PatternImage(1, 257, 1, 2);
  TImageParams crowded = PatternImage(4, 4, 2, 16);
  crowded.Palette.push_back(0x123456);
  TImageParams stray = PatternImage(4, 4, 2, 4);
  stray.Pixels[5] = 4;
  TImageParams unmasked = PatternImage(4, 4, 2, 16);
  unmasked.Mask.clear();
  const std::pair<const char*, TImageParams> cases[] = {
      {"wider than an icon can be", wide},
      {"more colours than 4 bits index", crowded},
      {"an index past the colour table", stray},
      {"no mask", unmasked},
  };
  for (const auto& [what, params] : cases) {
    SCOPED_TRACE(what);
    ExpectEmpty(LoadIconImage(Bytes(IcoOf({params}))));
  }
}

// ---- Damaged files -------------------------------------------------------------------------

TFile MainIconFile() {
  const auto bytes = MainIconBytes();
  return TFile(bytes.begin(), bytes.end());
}

// Where the parts of the program's icon file lie: the directory at 0 (count at 4), then its
// two entries, the 16 by 16 one at 6 and the 32 by 32 one at 22, each with its bitmap's size 8
// and offset 12 bytes in; the 16 by 16 bitmap, then the 32 by 32 one, which ends the file. In
// that bitmap: header size, width, height (of colour and mask rows), planes, bits a pixel,
// compression at 0, 4, 8, 12, 14 and 16; colour count at 32.
constexpr size_t Entry32 = 22, Bitmap32 = 334, Bitmap32Size = 744, FileSize = 1078;

TEST(IconDamageTest, TheFileIsLaidOutAsTheCasesAssume) {
  const TFile file = MainIconFile();
  ASSERT_EQ(file.size(), FileSize);
  const auto read32 = [&](size_t At) {
    return file[At] | file[At + 1] << 8 | file[At + 2] << 16 | uint32_t{file[At + 3]} << 24;
  };
  EXPECT_EQ(file[4], 2);
  EXPECT_EQ(file[6], 16);
  EXPECT_EQ(file[Entry32], 32);
  EXPECT_EQ(file[Entry32 + 1], 32);
  EXPECT_EQ(read32(Entry32 + 8), Bitmap32Size);
  EXPECT_EQ(read32(Entry32 + 12), Bitmap32);
  EXPECT_EQ(Bitmap32 + Bitmap32Size, FileSize);
  EXPECT_EQ(read32(Bitmap32 + 4), 32u);
}

// The 32 by 32 bitmap ends the file: a cut anywhere damages it, or the directory before it.
TEST(IconDamageTest, EveryTruncationGivesNoImage) {
  const TFile whole = MainIconFile();
  ASSERT_EQ(LoadIconImage(Bytes(whole)).Width, 32);
  for (size_t size = 0; size < whole.size(); ++size) {
    // A copy of exactly this size, so that a read past its end is caught by the address checker.
    const TFile part(whole.begin(), whole.begin() + size);
    EXPECT_EQ(LoadIconImage(Bytes(part)).Width, 0) << "first " << size << " bytes";
  }
}

struct TDamage {
  const char* What;
  size_t At;       // offset in the program's icon file
  uint32_t Value;  // written little-endian
  size_t Size;     // 2 or 4 bytes
};

std::ostream& operator<<(std::ostream& Out, const TDamage& Damage) {
  return Out << Damage.What;
}

class IconDamageTest : public testing::TestWithParam<TDamage> {};

TEST_P(IconDamageTest, GivesNoImage) {
  TFile file = MainIconFile();
  ASSERT_EQ(LoadIconImage(Bytes(file)).Width, 32);
  for (size_t i = 0; i < GetParam().Size; ++i)
    file[GetParam().At + i] = GetParam().Value >> (8 * i);
  ExpectEmpty(LoadIconImage(Bytes(file)));
}

constexpr size_t Size32 = Entry32 + 8, Offset32 = Entry32 + 12;
constexpr size_t Header = Bitmap32, Width = Bitmap32 + 4, Height = Bitmap32 + 8;
constexpr size_t BitsField = Bitmap32 + 14, Compression = Bitmap32 + 16;
constexpr size_t ColorCount = Bitmap32 + 32;
constexpr uint32_t FileEnd = FileSize;

INSTANTIATE_TEST_SUITE_P(
    Fields, IconDamageTest,
    testing::Values(
        TDamage{"reserved word set", 0, 1, 2}, TDamage{"cursor type", 2, 2, 2},
        TDamage{"no entries", 4, 0, 2}, TDamage{"more entries than the file holds", 4, 100, 2},
        TDamage{"bitmap size past the end", Size32, Bitmap32Size + 1, 4},
        TDamage{"bitmap size far past the end", Size32, 0xFFFFFFFF, 4},
        TDamage{"bitmap cut inside its mask", Size32, Bitmap32Size - 1, 4},
        TDamage{"bitmap cut inside its header", Size32, 39, 4},
        TDamage{"bitmap offset at the end", Offset32, FileEnd, 4},
        TDamage{"bitmap offset past the end", Offset32, FileEnd + 1, 4},
        TDamage{"bitmap offset wrapping around", Offset32, 0xFFFFFFF0, 4},
        TDamage{"header size zero", Header, 0, 4}, TDamage{"header size too small", Header, 39, 4},
        TDamage{"header past the bitmap", Header, Bitmap32Size + 1, 4},
        TDamage{"header size wrapping around", Header, 0xFFFFFFF0, 4},
        TDamage{"width zero", Width, 0, 4}, TDamage{"width negative", Width, 0xFFFFFFE0, 4},
        TDamage{"width too large for an icon", Width, 257, 4},
        TDamage{"width huge", Width, 0x7FFFFFFF, 4}, TDamage{"height zero", Height, 0, 4},
        TDamage{"height odd", Height, 63, 4}, TDamage{"height negative", Height, 0xFFFFFFC0, 4},
        TDamage{"height huge", Height, 0x7FFFFFFE, 4}, TDamage{"no bits a pixel", BitsField, 0, 2},
        TDamage{"2 bits a pixel", BitsField, 2, 2}, TDamage{"16 bits a pixel", BitsField, 16, 2},
        TDamage{"run-length compression", Compression, 2, 4},
        TDamage{"bit-field masks", Compression, 3, 4},
        TDamage{"more colours than 4 bits index", ColorCount, 17, 4},
        TDamage{"colour count wrapping around", ColorCount, 0x40000000, 4},
        TDamage{"colour table without the colours used", ColorCount, 8, 4},
        TDamage{"PNG signature", Header, 0x474E5089, 4}));

}  // namespace
}  // namespace korvenel
