// korvenel_icon_png ICO-FILE SIDE SCALE PNG-FILE: writes the ICO file's SIDE by SIDE image,
// decoded as the program decodes its window icon, as a PNG scaled up SCALE times by repeating
// each pixel, so that the menu icons stay as sharp as the drawing. Exits with 1 and a message
// when the file has no such image or the PNG cannot be written.

#include <png.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/graphics/Icon.h"

namespace {

bool ParseCount(std::string_view Text, int& Value) {
  const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  return error == std::errc() && end == Text.data() + Text.size() && Value > 0 && Value <= 256;
}

int Fail(const char* What, const char* Name) {
  std::fprintf(stderr, "korvenel_icon_png: %s: %s\n", Name, What);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int side = 0, scale = 0;
  if (argc != 5 || !ParseCount(argv[2], side) || !ParseCount(argv[3], scale)) {
    std::fprintf(stderr, "usage: korvenel_icon_png ICO-FILE SIDE SCALE PNG-FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return Fail("cannot be read", argv[1]);
  const std::vector<unsigned char> file{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  const korvenel::TIconImage icon = korvenel::LoadIconImage(file, side);
  if (icon.Width != side || icon.Height != side)
    return Fail("holds no image of the size asked for", argv[1]);

  // Pixels come as 0xAARRGGBB; the PNG takes red, green, blue and alpha bytes.
  const int out = side * scale;
  std::vector<png_byte> rgba;
  rgba.reserve(static_cast<size_t>(out) * out * 4);
  for (int y = 0; y < out; ++y) {
    for (int x = 0; x < out; ++x) {
      const uint32_t pixel = icon.Pixels[static_cast<size_t>(y / scale) * side + x / scale];
      for (int shift : {16, 8, 0, 24})
        rgba.push_back(static_cast<png_byte>(pixel >> shift));
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = out;
  image.height = out;
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, argv[4], 0, rgba.data(), 0, nullptr))
    return Fail(image.message, argv[4]);
  return 0;
}
