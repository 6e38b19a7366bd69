/*
 * Builds a whole PNG file in memory as a string of bytes. png_indexed() writes the signature and
 * then the header, palette, pixel and end chunks, each framed by put_chunk() with its length and
 * CRC. The pixel rows pass through zlib_stored(), which wraps them uncompressed and closes with a
 * checksum of the raw bytes. The caller must supply width times height indices, since the sizes
 * are used as given.
 */
#include "report/png.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace report {
namespace {

// The CRC of each byte value, bits reflected, worked out at compile time so that crc32() advances
// a byte per step and not a bit.
constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}();

std::uint32_t adler32(std::string_view bytes) {
  std::uint32_t a = 1, b = 0;
  for (char ch : bytes) {
    // Reducing at each step keeps both sums below 65521, so neither overflows and b fits the upper
    // 16 bits. The single byte 97 gives a = 98 and b = 98.
    a = (a + static_cast<std::uint8_t>(ch)) % 65521u;
    b = (b + a) % 65521u;
  }
  return (b << 16) | a;
}

void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void put_chunk(std::string& png, std::string_view type, std::string_view data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length, hence the joined copy.
  std::string body(type);
  body += data;
  png += body;
  put32(png, crc32(body));
}

}  // namespace

std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (char ch : bytes) c = kCrcTable[(c ^ static_cast<std::uint8_t>(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string zlib_stored(std::string_view raw) {
  std::string z = "\x78\x01";
  std::size_t at = 0;
  // The body runs once even for empty input, since the stream needs a final block. 70000 bytes
  // make a block of 65535 and a last one of 4465.
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + n == raw.size();
    z += static_cast<char>(last ? 1 : 0);
    const auto len = static_cast<std::uint16_t>(n);
    const auto nlen = static_cast<std::uint16_t>(~len);
    // Block lengths go low byte first, unlike the high-first numbers of put32().
    for (std::uint16_t v : {len, nlen}) {
      z += static_cast<char>(v & 0xFF);
      z += static_cast<char>(v >> 8);
    }
    z.append(raw.substr(at, n));
    at += n;
  } while (at < raw.size());
  put32(z, adler32(raw));
  return z;
}

std::string png_indexed(int width, int height, std::string_view palette, std::string_view indices) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(height));
  header += std::string{'\x08', '\x03', '\0', '\0', '\0'};  // 8-bit indices
  put_chunk(png, "IHDR", header);
  put_chunk(png, "PLTE", palette);
  const auto w = static_cast<std::size_t>(width);
  std::string raw;
  raw.reserve(indices.size() + static_cast<std::size_t>(height));
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    raw += '\0';  // filter: none
    raw.append(indices.substr(y * w, w));
  }
  put_chunk(png, "IDAT", zlib_stored(raw));
  put_chunk(png, "IEND", "");
  return png;
}

}  // namespace report
