// PNG files for the picture's raster: 8-bit palette images whose pixels go in
// stored deflate blocks. A drawdown field is smooth but its 255 colours change
// from node to node, so compressing would win little for much code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace report {

// A whole PNG file. palette: three bytes (red, green, blue) per entry, at most
// 256 entries; indices: one palette index per pixel, top row first.
std::string png_indexed(int width, int height, std::string_view palette, std::string_view indices);

// The zlib stream of raw in stored blocks of at most 65535 bytes each.
std::string zlib_stored(std::string_view raw);

// The CRC-32 of PNG chunks and gzip.
std::uint32_t crc32(std::string_view bytes);

}  // namespace report
