/*
 * Owns a float array that starts zeroed, from anonymous pages or else the heap, and remembers
 * which so that destruction matches.
 */
#include <sys/mman.h>

#include <algorithm>
#include <new>

#include "model/model.h"

namespace model {
namespace {

float* take(std::size_t n, bool& mapped) {
  void* p = ::mmap(nullptr, n * sizeof(float), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
  mapped = p != MAP_FAILED;
  // mmap refuses a length of 0, so an empty array lands here too; the () zeroes the heap floats.
  return mapped ? static_cast<float*>(p) : new float[n]();
}

}  // namespace

ZeroFloats::ZeroFloats(std::size_t n) : n_(n), data_(take(n, mapped_)) {}

ZeroFloats::ZeroFloats(const ZeroFloats& other) : n_(other.n_), data_(take(n_, mapped_)) {
  std::copy_n(other.data_, n_, data_);
}

ZeroFloats& ZeroFloats::operator=(const ZeroFloats& other) {
  if (this == &other) return *this;
  if (n_ != other.n_) {
    // Copying first leaves this array intact if allocation throws; the old memory goes with the
    // temporary.
    ZeroFloats copy(other);
    std::swap(n_, copy.n_);
    std::swap(mapped_, copy.mapped_);
    std::swap(data_, copy.data_);
    return *this;
  }
  std::copy_n(other.data_, n_, data_);
  return *this;
}

ZeroFloats::~ZeroFloats() {
  if (mapped_) {
    ::munmap(data_, n_ * sizeof(float));
  } else {
    delete[] data_;
  }
}

}  // namespace model
