/*
 * Converts between the program's data and what Windows calls use: pixels become bitmaps and icons,
 * strings change between UTF-8 and UTF-16, and error codes become readable text. The functions
 * share no state and can be called in any order. The icon builder takes its bitmap header from
 * TopDownDib, so pixel rows are copied in as they lie.
 */
#include "platform/win32/WinApi.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace korvenel {

BITMAPINFO TopDownDib(int32_t Width, int32_t Height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = Width;
  info.bmiHeader.biHeight = -Height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// The image's 0xAARRGGBB pixels are, byte by byte, a 32-bit DIB's blue, green, red and alpha.
HICON CreateIconFromImage(const TIconImage& Image) {
  // Negative sizes count as 0, and the product is taken in size_t so that large sizes do not
  // overflow 32 bits.
  const size_t count = static_cast<size_t>(std::max(0, Image.Width)) * std::max(0, Image.Height);
  if (count == 0 || Image.Pixels.size() < count) return nullptr;
  const BITMAPINFO info = TopDownDib(Image.Width, Image.Height);
  void* bits = nullptr;
  const HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!color) return nullptr;
  std::memcpy(bits, Image.Pixels.data(), count * sizeof(uint32_t));
  // A mask row is padded to whole 16-bit words; a set bit is a transparent pixel.
  const size_t stride = (static_cast<size_t>(Image.Width) + 15) / 16 * 2;
  // A width of 17 gives a stride of 4 bytes; the pixel at x = 10 is then bit 0x20 of its row's
  // byte 1.
  std::vector<uint8_t> mask(stride * Image.Height, 0);
  for (int32_t y = 0; y < Image.Height; ++y)
    for (int32_t x = 0; x < Image.Width; ++x)
      if (Image.Pixels[static_cast<size_t>(y) * Image.Width + x] >> 24 == 0)
        mask[y * stride + x / 8] |= 0x80 >> (x % 8);
  const HBITMAP monochrome = CreateBitmap(Image.Width, Image.Height, 1, 1, mask.data());
  ICONINFO parts{TRUE, 0, 0, monochrome, color};
  const HICON icon = monochrome ? CreateIconIndirect(&parts) : nullptr;
  // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not it succeeded.
  if (monochrome) DeleteObject(monochrome);
  DeleteObject(color);
  return icon;
}

std::wstring Widen(std::string_view Text) {
  if (Text.empty()) return {};
  const int size = static_cast<int>(Text.size());
  // The explicit size means Text needs no terminator and none is counted in length.
  const int length = MultiByteToWideChar(CP_UTF8, 0, Text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Text.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view Text) {
  if (Text.empty()) return {};
  const int size = static_cast<int>(Text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, Text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::string SystemErrorText(DWORD Code) {
  char buffer[256] = {};
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, Code,
                     MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), buffer, sizeof buffer, nullptr);
  std::string text(buffer, length);
  // System messages end in a line break, which would split the result: code 5 gives "Access is
  // denied. (5)".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  if (text.empty()) text = "system error";
  return text + " (" + std::to_string(Code) + ")";
}

}  // namespace korvenel
