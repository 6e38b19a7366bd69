// The exponential integral E1 behind model::E1, in pieces a caller with many
// u at once can use: a fast double value with a known error, the test that
// tells whether that error could change the float it rounds to, and the slow
// long double value that settles the few it could. Not for use outside
// src/model and its tests.
#pragma once

namespace model {

// e1_double(u) lies within kE1DoubleError * E1(u) of E1(u) for every float u
// in (0, 160]: the slow suite checks each one against a reference of its own.
// The largest error there is 2^-50.0, just below u = 1.
inline constexpr double kE1DoubleError = 0x1p-49;
// As kE1DoubleError for e1_long, at the floats where the slow suite compares
// it with a __float128 reference: every 4093rd, and each one E1 hands to it.
// The largest error seen is 2^-59.9.
inline constexpr long double kE1LongError = 0x1p-58L;

// E1(u) for 0 < u < 256. Up to 1: -gamma - ln u + u P(u), P an economized
// polynomial of degree 12; above: e^-u times a polynomial of degree 13 on
// each quarter of a binade of u, the row found from u's exponent and top two
// mantissa bits. One std::log or std::exp, no division, and a fixed count of
// steps either way, so lanes can follow it. About 9 ns a call.
double e1_double(double u);

// E1(u) for 0 < u < 256 in long double: the convergent series up to 1, run
// until its terms no longer count; above, the continued fraction, evaluated
// from a depth that leaves less than 2^-72. About 120 ns a call.
long double e1_long(double u);

// E1(U) rounded to the nearest float and clamped to 34, for U > 0: model::E1
// without its guards, for callers that have none to fail.
float e1_nearest(float U);

// Whether some value within rel * w of w rounds to another float than w does
// (rounding to nearest, ties to even, subnormals included). When it does not,
// static_cast<float>(w) is the nearest float to any value within that reach.
bool e1_near_midpoint(double w, double rel);
bool e1_near_midpoint(long double w, long double rel);

}  // namespace model
