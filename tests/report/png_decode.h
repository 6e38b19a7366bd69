// Reads back the PNG files that the tests meet: the renderer's output and the
// raster embedded in a picture. Eight-bit images of every colour type, any
// filters, any deflate blocks; a bad checksum or a truncated stream throws.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace svgtest {

struct Image {
  int width = 0, height = 0;
  std::vector<std::array<std::uint8_t, 4>> rgba;  // rows top to bottom
  const std::array<std::uint8_t, 4>& at(int x, int y) const {
    return rgba[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)];
  }
};

// The raw bytes of a zlib stream.
std::string inflate_zlib(std::string_view stream);

Image decode_png(std::string_view file);

std::string base64_decode(std::string_view text);

}  // namespace svgtest
