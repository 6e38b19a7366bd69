// A small inflate in the manner of the format's own description: canonical
// Huffman codes decoded a bit at a time. Slow, short and easy to check.
#include "png_decode.h"

#include <cstdlib>
#include <stdexcept>

namespace svgtest {
namespace {

// Every error ends in this exception, so callers need no error values, and a function may end with
// a call to it instead of a return.
[[noreturn]] void fail(const std::string& why) {
  throw std::runtime_error("png: " + why);
}

// Reads a deflate stream bit by bit, from the lowest bit of each byte upwards. pos_ counts bits
// from the start of the data. Only a view is held, so the bytes must outlive the reader.
class Bits {
 public:
  explicit Bits(std::string_view data) : data_(data) {}
  int bit() {
    if (pos_ >= data_.size() * 8) fail("deflate stream ends early");
    const int b = (static_cast<std::uint8_t>(data_[pos_ / 8]) >> (pos_ % 8)) & 1;
    ++pos_;
    return b;
  }
  // The first bit read becomes the lowest: 1, 0, 1, 1 gives 13. With n = 0 nothing is read and the
  // result is 0, which symbols without extra bits rely on.
  int bits(int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) v |= bit() << i;
    return v;
  }
  // Rounds up to a whole byte: 11 becomes 16, while 16 stays.
  void align() { pos_ = (pos_ + 7) / 8 * 8; }
  std::size_t byte_pos() const { return pos_ / 8; }
  void skip_bytes(std::size_t n) { pos_ += n * 8; }
  std::string_view data() const { return data_; }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

// A canonical code is fixed by its lengths alone, so it is enough to keep the number of codes of
// each length, and the symbols sorted by length and then by value.
struct Huffman {
  std::array<int, 16> count{};
  std::vector<int> symbol;
};

Huffman build(const std::vector<int>& lengths) {
  Huffman h;
  for (int len : lengths) ++h.count[static_cast<std::size_t>(len)];
  // Length 0 marks a symbol without a code; counting those would shift all the offsets below.
  h.count[0] = 0;
  std::array<int, 16> offset{};
  // Each length's symbols start where the shorter ones end. Lengths {2, 1, 3, 3} give offsets 0, 1
  // and 2 for lengths 1 to 3, and the symbols in the order 1, 0, 2, 3.
  for (std::size_t len = 1; len < 16; ++len) offset[len] = offset[len - 1] + h.count[len - 1];
  h.symbol.assign(lengths.size(), 0);
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) {
      h.symbol[static_cast<std::size_t>(offset[static_cast<std::size_t>(lengths[s])]++)] =
          static_cast<int>(s);
    }
  }
  return h;
}

// Here the first bit read is the code's highest, unlike in Bits::bits. `first` is the lowest code
// of the current length and `index` its place in h.symbol. With the lengths {2, 1, 3, 3}, the bits
// 1, 1, 0 pass lengths 1 and 2 and arrive at code 6, first 6, index 2: symbol 2.
int decode(Bits& in, const Huffman& h) {
  int code = 0, first = 0, index = 0;
  for (std::size_t len = 1; len < 16; ++len) {
    code |= in.bit();
    const int count = h.count[len];
    if (code - count < first) return h.symbol[static_cast<std::size_t>(index + (code - first))];
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  // Reached when 15 bits match no code, as happens with an incomplete or empty set of codes.
  fail("bad Huffman code");
}

// Indexed by the length symbol less 257. Symbol 266 has base 13 and one extra bit, so it means 13
// or 14 bytes.
constexpr int kLengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by the distance symbol itself: symbol 4 has base 5 and one extra bit, for a distance of
// 5 or 6.
constexpr int kDistBase[] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                             33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistExtra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                              6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Decodes one block's symbols up to its end mark, 256. It appends to the output of the earlier
// blocks, because a distance may reach back into them.
void codes(Bits& in, std::string& out, const Huffman& lit, const Huffman& dist) {
  for (;;) {
    const int sym = decode(in, lit);
    if (sym < 256) {
      out += static_cast<char>(sym);
    } else if (sym == 256) {
      return;
    } else {
      const int l = sym - 257;
      // The fixed code has 288 symbols, so 286 and 287 can be decoded although the tables have no
      // entry for them.
      if (l >= 29) fail("bad length symbol");
      const int len = kLengthBase[l] + in.bits(kLengthExtra[l]);
      const int d = decode(in, dist);
      if (d >= 30) fail("bad distance symbol");
      const auto back = static_cast<std::size_t>(kDistBase[d] + in.bits(kDistExtra[d]));
      if (back > out.size()) fail("distance too far back");
      // Byte by byte, because the source may overlap what is being written: with back = 1 and len
      // = 5 the last byte is repeated five times. The output grows with each step, so the same
      // distance moves along.
      for (int i = 0; i < len; ++i) out += out[out.size() - back];
    }
  }
}

// The second sum adds up the first, which makes the result depend on the order of the bytes. The
// single byte 97 gives 98 in both halves.
std::uint32_t adler(std::string_view bytes) {
  std::uint32_t a = 1, b = 0;
  for (char c : bytes) {
    a = (a + static_cast<std::uint8_t>(c)) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

// Bit by bit, without a table: an independent check of the writer's table.
std::uint32_t crc(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFF;
  for (char ch : bytes) {
    c ^= static_cast<std::uint8_t>(ch);
    // The subtraction gives all ones when the low bit is set and zero otherwise, so the polynomial
    // is applied only for a set bit.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320 & (0u - (c & 1)));
  }
  return ~c;
}

std::uint32_t be32(std::string_view s, std::size_t at) {
  if (at + 4 > s.size()) fail("file ends early");
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(s[at + i]);
  return v;
}

// Does no range check of its own: at + 1 must lie within s, which the caller establishes first.
unsigned le16(std::string_view s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]) |
         static_cast<unsigned>(static_cast<std::uint8_t>(s[at + 1])) << 8;
}

// Picks the neighbour nearest to a + b - c, with ties going to a, then b. For 10, 20 and 12 the
// estimate is 18, so the result is 20.
int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

std::string inflate_zlib(std::string_view stream) {
  if (stream.size() < 6) fail("zlib stream too short");
  const auto cmf = static_cast<std::uint8_t>(stream[0]), flg = static_cast<std::uint8_t>(stream[1]);
  // Method 8 is deflate, the two bytes read as one number must divide by 31, and a preset
  // dictionary is refused. The bytes 0x78 0x9C pass: 30876 = 31 * 996.
  if ((cmf & 15) != 8 || (cmf * 256 + flg) % 31 != 0 || (flg & 32) != 0) fail("bad zlib header");
  Bits in(stream.substr(2));
  std::string out;
  int last = 0;
  do {
    last = in.bit();
    const int type = in.bits(2);
    if (type == 0) {
      // A stored block starts at a byte boundary; its length is followed by the complement of that
      // length as a check.
      in.align();
      const std::size_t at = in.byte_pos();
      const auto d = in.data();
      if (at + 4 > d.size()) fail("stored block header cut");
      const unsigned len = le16(d, at), nlen = le16(d, at + 2);
      if ((len ^ 0xFFFF) != nlen) fail("stored block length check");
      if (at + 4 + len > d.size()) fail("stored block cut");
      out.append(d.substr(at + 4, len));
      in.skip_bytes(4 + len);
    } else if (type == 1) {
      std::vector<int> l(288);
      for (int i = 0; i < 288; ++i)
        l[static_cast<std::size_t>(i)] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
      codes(in, out, build(l), build(std::vector<int>(30, 5)));
    } else if (type == 2) {
      const int nlen = in.bits(5) + 257, ndist = in.bits(5) + 1, ncode = in.bits(4) + 4;
      // The lengths arrive in this order so that the last ones can be left out; those stay 0.
      static constexpr int kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                         11, 4,  12, 3, 13, 2, 14, 1, 15};
      std::vector<int> cl(19, 0);
      for (int i = 0; i < ncode; ++i) cl[static_cast<std::size_t>(kOrder[i])] = in.bits(3);
      const Huffman lencode = build(cl);
      std::vector<int> lengths;
      // Literal and distance lengths form one sequence, and a repeat may run from the one into the
      // other. They can be split only once all have been read.
      while (static_cast<int>(lengths.size()) < nlen + ndist) {
        const int sym = decode(in, lencode);
        if (sym < 16) {
          lengths.push_back(sym);
        } else {
          int rep = 0, val = 0;
          if (sym == 16) {
            if (lengths.empty()) fail("repeat with nothing before");
            val = lengths.back();
            rep = 3 + in.bits(2);
          } else if (sym == 17) {
            rep = 3 + in.bits(3);
          } else {
            rep = 11 + in.bits(7);
          }
          lengths.insert(lengths.end(), static_cast<std::size_t>(rep), val);
        }
      }
      // A repeat can carry the list past its announced size, hence the test for the exact total.
      if (static_cast<int>(lengths.size()) != nlen + ndist) fail("code lengths overrun");
      const std::vector<int> lit(lengths.begin(), lengths.begin() + nlen);
      const std::vector<int> dist(lengths.begin() + nlen, lengths.end());
      codes(in, out, build(lit), build(dist));
    } else {
      fail("bad block type");
    }
  } while (last == 0);
  // The checksum follows the last block at the next whole byte, high byte first, and covers the
  // unpacked data.
  in.align();
  if (be32(in.data(), in.byte_pos()) != adler(out)) fail("Adler-32 mismatch");
  return out;
}

Image decode_png(std::string_view file) {
  // A file shorter than 8 bytes gives a shorter view here and fails the comparison too.
  if (file.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8)) fail("no PNG signature");
  std::size_t at = 8;
  std::string header, palette, idat;
  for (;;) {
    const std::uint32_t len = be32(file, at);
    // The 12 bytes are the length, the type and the CRC, four each.
    if (at + 12 + len > file.size()) fail("chunk cut");
    const std::string_view type = file.substr(at + 4, 4), data = file.substr(at + 8, len);
    // The CRC covers the type and the data but not the length field.
    if (be32(file, at + 8 + len) != crc(file.substr(at + 4, 4 + len))) fail("CRC mismatch");
    at += 12 + len;
    if (type == "IHDR") header = data;
    if (type == "PLTE") palette = data;
    // The compressed stream may be split between chunks at any byte, so it is joined before it is
    // inflated.
    if (type == "IDAT") idat += data;
    if (type == "IEND") break;
  }
  if (header.size() != 13) fail("bad IHDR");
  Image img;
  img.width = static_cast<int>(be32(header, 0));
  img.height = static_cast<int>(be32(header, 4));
  const int depth = static_cast<std::uint8_t>(header[8]),
            kind = static_cast<std::uint8_t>(header[9]);
  if (depth != 8 || header[12] != 0) fail("only 8-bit, non-interlaced images");
  const int channels = kind == 0   ? 1
                       : kind == 2 ? 3
                       : kind == 3 ? 1
                       : kind == 4 ? 2
                       : kind == 6 ? 4
                                   : 0;
  if (channels == 0) fail("bad colour type");
  const std::string raw = inflate_zlib(idat);
  // Bytes in a row of pixels; each row in raw has one more in front, its filter type.
  const auto stride = static_cast<std::size_t>(img.width * channels);
  if (raw.size() != (stride + 1) * static_cast<std::size_t>(img.height)) fail("image data size");
  // The filters take the row above the first one as zeros.
  std::vector<std::uint8_t> prev(stride, 0), row(stride);
  for (int y = 0; y < img.height; ++y) {
    const std::size_t base = static_cast<std::size_t>(y) * (stride + 1);
    const int filter = static_cast<std::uint8_t>(raw[base]);
    for (std::size_t x = 0; x < stride; ++x) {
      const int v = static_cast<std::uint8_t>(raw[base + 1 + x]);
      // The neighbours are bytes already rebuilt, one whole pixel to the left, so red is predicted
      // from red. Left of the first pixel they count as 0.
      const int a =
          x >= static_cast<std::size_t>(channels) ? row[x - static_cast<std::size_t>(channels)] : 0;
      const int b = prev[x];
      const int c = x >= static_cast<std::size_t>(channels)
                        ? prev[x - static_cast<std::size_t>(channels)]
                        : 0;
      int p = 0;
      switch (filter) {
        case 0:
          p = 0;
          break;
        case 1:
          p = a;
          break;
        case 2:
          p = b;
          break;
        case 3:
          p = (a + b) / 2;
          break;
        case 4:
          p = paeth(a, b, c);
          break;
        default:
          fail("bad filter");
      }
      // The cast keeps the sum modulo 256, as the filters require: 250 + 10 gives 4.
      row[x] = static_cast<std::uint8_t>(v + p);
    }
    for (int x = 0; x < img.width; ++x) {
      const std::uint8_t* s = &row[static_cast<std::size_t>(x * channels)];
      std::array<std::uint8_t, 4> px{};
      if (kind == 3) {
        const auto i = static_cast<std::size_t>(s[0]) * 3;
        if (i + 3 > palette.size()) fail("index past the palette");
        px = {static_cast<std::uint8_t>(palette[i]), static_cast<std::uint8_t>(palette[i + 1]),
              static_cast<std::uint8_t>(palette[i + 2]), 255};
      } else if (kind == 0 || kind == 4) {
        px = {s[0], s[0], s[0], kind == 4 ? s[1] : std::uint8_t{255}};
      } else {
        px = {s[0], s[1], s[2], kind == 6 ? s[3] : std::uint8_t{255}};
      }
      img.rgba.push_back(px);
    }
    prev = row;
  }
  return img;
}

std::string base64_decode(std::string_view text) {
  std::string out;
  std::uint32_t acc = 0;
  int n = 0;
  for (char c : text) {
    int v = -1;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    if (c >= '0' && c <= '9') v = c - '0' + 52;
    if (c == '+') v = 62;
    if (c == '/') v = 63;
    if (c == '=') break;
    if (v < 0) fail("bad base64 character");
    // acc gathers six bits per character and n counts those not yet written. After "TW" (19, 22)
    // it holds 1238 in 12 bits; shifted right by 4 that is 77, the letter M. Bits already written
    // remain above and are masked off.
    acc = acc << 6 | static_cast<std::uint32_t>(v);
    n += 6;
    if (n >= 8) {
      n -= 8;
      out += static_cast<char>((acc >> n) & 0xFF);
    }
  }
  return out;
}

}  // namespace svgtest
