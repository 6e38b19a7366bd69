// Between the engine's job and its instruction-set files: the constants of a
// run and of a well, and the row kernels each of those files provides. Plain
// data and declarations only, since files built for other processors include
// it too.
#pragma once

#include <cstdint>

namespace model {
struct Aquifer;
enum class WellFunction : std::uint8_t;
}  // namespace model

namespace model::engine {

// Rows of lanes come in multiples of this many.
inline constexpr int kLanePad = 16;

// First float u from which W is 0 up to 160: the series' sum stays negative.
inline constexpr std::uint32_t kU0Bits = 0x40756629;  // 3.83436036

// Constants of one elapsed time (TDAYS, or a later source's time since its
// start), fixed before any kernel runs.
struct Constants {
  double c = 0.0;     // S / (T * TDAYS), unrounded: u = single(c * ((R * R) * r2))
  double r2 = 0.0;    // the units' factor of R * R: 1.87025, or 1 / 4 in SI
  float R0 = 0.0F;    // largest R whose u lies below u0; a node farther away gets nothing
  double S0 = 0.0;    // largest dx2 + dy2 (in double) that gives R <= R0
  double Tdiv = 0.0;  // the divisor of the contribution: T, or T / 0.1 when IDISP >= 2
  // ln c and 1 / c in double, for the points' kernel, which forms ln u at
  // several times from one logarithm of the distance's part of u.
  double log_c = 0.0, inv_c = 0.0;
  bool si = false;     // SI units: the rate is QW / (4 pi)
  bool exact = false;  // W is E1: it may be subnormal, so no rate takes the shortcut
};

// The constants of an aquifer (TDAYS the elapsed time) for which
// superpose_applies() holds; R0 = 0 when no node lies within reach.
Constants make_constants(const Aquifer& aquifer, WellFunction function);
Constants make_constants(const Aquifer& aquifer);  // the series

// Constants that reach nothing: for a source that has not started.
Constants nothing_reached(const Constants& like);

// E1(u) rounded to the nearest float and clamped to 34, for u > 0: the exact
// well function without its guards, for the kernels.
float exact_w(float u);

// One well's rate: q = (QW / 1440) * 114.59156 (QW / (4 pi) in SI), and g = q / Tdiv when the
// contribution may be taken as single(W * g) (0 when it may not).
struct Rate {
  double q = 0.0;
  double g = 0.0;
};
Rate make_rate(const Constants& run, float QW);

// Row kernels. A row is n lanes (n a multiple of kLanePad, xn aligned to 64
// bytes); lane i lies at node position xn[i], the well at xw, and dy2 is the
// row's squared y distance. The squared x distance is single(xn[i] - xw)^2,
// as DIST forms it.
struct Kernels {
  const char* name;
  // W at every lane; lanes beyond R0 (padding: xn = +inf) get 0.
  void (*row_w)(const Constants& run, const float* xn, float xw, double dy2, float* W, int n);
  // Adds one well into the cells of a row; within: every lane of the row
  // (padding included) lies within R0.
  void (*add_direct)(const Constants& run, const Rate& rate, const float* xn, float xw, double dy2,
                     float* cells, int n, bool within);
  // The same from W values already known; n may be any count, and the kernel
  // reads and writes up to the next multiple of kLanePad (those W must be 0).
  void (*add_table)(const Constants& run, const Rate& rate, const float* W, float* cells, int n);
  // Adds one well into the sums of n observation points at `times` times at
  // once: lane i lies at (xp[i], yp[i]), its squared distance single(xp[i] -
  // xw)^2 + single(yp[i] - yw)^2 as DIST forms it; time t has the constants
  // runs[t] (each with the divisor the rate was made for) and its sums at
  // sums + t * n. xp, yp and sums are aligned to 64 bytes. A lane beyond a
  // run's R0 gets +0.0 or is left alone, which agree as no sum holds -0.0.
  void (*add_points)(const Constants* runs, int times, const Rate& rate, const float* xp,
                     const float* yp, float xw, float yw, float* sums, int n) = nullptr;
};

// Null when the file was built for another target. The exact ones take W
// from exact_w() in place of the series.
extern const Kernels* const scalar_kernels;
extern const Kernels* const avx2_kernels;
extern const Kernels* const avx512_kernels;
extern const Kernels* const neon_kernels;
extern const Kernels* const scalar_exact_kernels;
extern const Kernels* const avx2_exact_kernels;
extern const Kernels* const avx512_exact_kernels;
extern const Kernels* const neon_exact_kernels;

}  // namespace model::engine
