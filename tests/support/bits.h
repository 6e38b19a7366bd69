// A float's bit pattern and back, for tests that pin results to the bit.
#pragma once

#include <bit>
#include <cstdint>

namespace testsupport {

constexpr std::uint32_t bits(float x) {
  return std::bit_cast<std::uint32_t>(x);
}

constexpr float from_bits(std::uint32_t b) {
  return std::bit_cast<float>(b);
}

}  // namespace testsupport
