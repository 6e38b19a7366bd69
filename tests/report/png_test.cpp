// The raster's encodings: stored zlib blocks across their size limit, whole
// palette PNGs, and base64, each read back by an independent decoder.
#include "report/png.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "png_decode.h"
#include "report/base64.h"

namespace {

// Fills n bytes from a fixed seed, taking the top byte of each 32-bit state, so the same n gives
// the same string on each run. The first state is 3 * 1664525 + 1013904223 = 1018897798, whose top
// byte is 60. The multiplication may wrap, which is well defined for unsigned values.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  std::uint32_t seed = 3;
  for (char& c : s) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

TEST(ZlibStored, RoundTripsAcrossTheBlockLimit) {
  // The sizes sit on both sides of the 65535-byte limit of a stored block: 65535 bytes fill one
  // block, 65536 need a second, 131071 a third.
  for (std::size_t n : {0u, 1u, 65534u, 65535u, 65536u, 131070u, 131071u, 200000u}) {
    const std::string raw = pattern(n);
    const std::string z = report::zlib_stored(raw);
    EXPECT_EQ(svgtest::inflate_zlib(z), raw) << n << " bytes";
    // Two header bytes, five per block, four of checksum.
    const std::size_t blocks = n == 0 ? 1 : (n + 65534) / 65535;
    // For n = 65536 that is 2 blocks and 65536 + 2 + 10 + 4 = 65552 bytes. Empty input still needs
    // one final block, hence 11 bytes.
    EXPECT_EQ(z.size(), n + 2 + 5 * blocks + 4) << n << " bytes";
  }
}

TEST(Crc32, MatchesTheCheckValue) {
  EXPECT_EQ(report::crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(report::crc32(""), 0u);
}

TEST(PngIndexed, DecodesToThePaletteColoursRowByRow) {
  // 3 entries, a 4 by 3 image whose index depends on both coordinates.
  const std::string palette = {'\x10', '\x20', '\x30', '\xff', '\x00',
                               '\x80', '\x01', '\x02', '\x03'};
  std::string indices;
  for (int y = 0; y < 3; ++y) {
    // The rows come out as 0 1 2 0, then 2 0 1 2, then 1 2 0 1, so swapped or shifted rows would
    // change the colours.
    for (int x = 0; x < 4; ++x) indices += static_cast<char>((x + 2 * y) % 3);
  }
  const svgtest::Image img = svgtest::decode_png(report::png_indexed(4, 3, palette, indices));
  ASSERT_EQ(img.width, 4);
  ASSERT_EQ(img.height, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      const auto entry = static_cast<std::size_t>(3 * ((x + 2 * y) % 3));
      const auto& p = img.at(x, y);
      // The casts matter where char is signed: '\xff' would otherwise compare as -1 with 255.
      EXPECT_EQ(p[0], static_cast<std::uint8_t>(palette[entry])) << x << ", " << y;
      EXPECT_EQ(p[1], static_cast<std::uint8_t>(palette[entry + 1])) << x << ", " << y;
      EXPECT_EQ(p[2], static_cast<std::uint8_t>(palette[entry + 2])) << x << ", " << y;
    }
  }
}

TEST(Base64, KnownVectorsAndRoundTrips) {
  const std::pair<const char*, const char*> known[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"}};
  for (auto [plain, encoded] : known) EXPECT_EQ(report::base64(plain), encoded) << plain;
  // The lengths 0, 37, 74 and so on leave remainders 0, 1 and 2 modulo 3, so each form of padding
  // is met.
  for (std::size_t n = 0; n < 260; n += 37) {
    const std::string bytes = pattern(n);
    EXPECT_EQ(svgtest::base64_decode(report::base64(bytes)), bytes) << n << " bytes";
  }
}

}  // namespace
