#!/usr/bin/env python3
"""The constants of the lanes' E1 for u in (1, 100] and the bound on their error.

E1(u) = P(u) / (Q(u) * p(u)^256), where P / Q (degrees 6 and 7) is near the
best rational in relative error to e^u E1(u) and p (degree 9) to e^(u / 256),
both on [1, 100], fitted by Lawson's reweighted least squares in mpmath. The
coefficients are rounded to double, and every bound below is taken from those
rounded coefficients. Prints the C++ constants and the bound; run with
`python3 exact_lanes_fit.py` (mpmath only, some seconds).
"""

import mpmath as mp

mp.mp.dps = 60
LO, HI = mp.mpf(1), mp.mpf(100)
P_DEGREE, Q_DEGREE, EXP_DEGREE = 6, 7, 9
SQUARINGS = 8
UNIT = mp.mpf(2) ** -53  # unit roundoff of double
BRACKET = mp.mpf(2) ** -38  # the half-width the lanes check, relative
ERROR = mp.mpf(float.fromhex("0x1.5p-40"))  # the bound the header states


def e1_scaled(u):
    return mp.exp(u) * mp.e1(u)


def exp_factor(u):
    return mp.exp(u / 2**SQUARINGS)


def log_points(count):
    """Chebyshev points of log u over [LO, HI], and both ends."""
    a, b = mp.log(LO), mp.log(HI)
    inner = [mp.exp(a + (b - a) * (1 - mp.cos(mp.pi * (k + 0.5) / count)) / 2) for k in range(count)]
    return [LO] + inner + [HI]


def horner(c, u):
    y = mp.mpf(0)
    for coefficient in reversed(c):
        y = y * u + coefficient
    return y


def lawson(f, m, n, iterations):
    """P (degree m) and Q (degree n, Q(0) = 1) with P / Q near f in relative error."""
    pts = log_points(8 * (m + n) + 80)
    fv = [f(u) for u in pts]
    weights = [mp.mpf(1)] * len(pts)
    qv = [mp.mpf(1)] * len(pts)
    for _ in range(iterations):
        rows, rhs = [], []
        for u, fu, w, q in zip(pts, fv, weights, qv):
            scale = mp.sqrt(w) / (fu * q)
            rows.append([u**j * scale for j in range(m + 1)] + [-fu * u**j * scale for j in range(1, n + 1)])
            rhs.append(fu * scale)
        c = mp.qr_solve(mp.matrix(rows), mp.matrix(rhs))[0]
        p, q = [c[j] for j in range(m + 1)], [mp.mpf(1)] + [c[m + j] for j in range(1, n + 1)]
        qv = [horner(q, u) for u in pts]
        errors = [abs(horner(p, u) / (horner(q, u) * fu) - 1) for u, fu in zip(pts, fv)]
        total = sum(w * e for w, e in zip(weights, errors))
        weights = [max(w * e / total, mp.mpf(10) ** -40) for w, e in zip(weights, errors)]
    return p, q


def to_double(c):
    return [mp.mpf(float(x)) for x in c]


def largest_error(err):
    """The largest |err| over [LO, HI]: a dense grid in log u, each local peak refined."""
    count = 20000
    grid = [mp.exp(mp.log(LO) + (mp.log(HI) - mp.log(LO)) * k / count) for k in range(count + 1)]
    values = [abs(err(u)) for u in grid]
    worst = max(values)
    for k in range(1, count):
        if values[k] >= values[k - 1] and values[k] >= values[k + 1]:
            a, b = grid[k - 1], grid[k + 1]
            for _ in range(60):  # golden section on the peak
                c, d = b - (b - a) * 0.618, a + (b - a) * 0.618
                if abs(err(c)) > abs(err(d)):
                    b = d
                else:
                    a = c
            worst = max(worst, abs(err((a + b) / 2)))
    return worst


def horner_rounding(c, u_top):
    """Bound on the relative error of Horner's rule in double for coefficients
    that are all positive, at any u in (0, u_top]: step i forms
    y_i = c_i + u * y_(i+1) and adds at most rho_i (e_(i+1) + unit) + unit to
    the error, rho_i = u y_(i+1) / y_i, which grows with u."""
    assert all(x > 0 for x in c)
    ys = [mp.mpf(0)] * len(c)
    ys[-1] = c[-1]
    for i in range(len(c) - 2, -1, -1):
        ys[i] = c[i] + u_top * ys[i + 1]
    e = mp.mpf(0)
    for i in range(len(c) - 2, -1, -1):
        rho = u_top * ys[i + 1] / ys[i]
        e = (1 + rho * ((1 + e) * (1 + UNIT) - 1)) * (1 + UNIT) - 1
    return e


def main():
    p, q = lawson(e1_scaled, P_DEGREE, Q_DEGREE, 40)
    e, _ = lawson(exp_factor, EXP_DEGREE, 0, 30)
    p, q, e = to_double(p), to_double(q), to_double(e)
    a_r = largest_error(lambda u: horner(p, u) / (horner(q, u) * e1_scaled(u)) - 1)
    a_e = largest_error(lambda u: horner(e, u) / exp_factor(u) - 1)
    b_p, b_q, b_e = horner_rounding(p, HI), horner_rounding(q, HI), horner_rounding(e, HI)
    # w = P^ / (Q^ * E^) with E^ = p^(u)^256 by squarings, each rounded, and
    # the product and the quotient rounded once.
    high = (1 + a_r) * (1 + b_p) * (1 + UNIT) / (
        (1 - b_q) * ((1 - a_e) * (1 - b_e)) ** (2**SQUARINGS) * (1 - UNIT) ** (2**SQUARINGS - 1) * (1 - UNIT)
    )
    low = (1 - a_r) * (1 - b_p) * (1 - UNIT) / (
        (1 + b_q) * ((1 + a_e) * (1 + b_e)) ** (2**SQUARINGS) * (1 + UNIT) ** (2**SQUARINGS - 1) * (1 + UNIT)
    )
    bound = max(high - 1, 1 - low)
    # The bracket's ends w -+ w * BRACKET each round once more; E1 lies within
    # w / (1 +- bound), so both ends hold it when BRACKET >= bound + 2 UNIT.
    assert bound <= ERROR and BRACKET >= ERROR * (1 + 2 * ERROR) + 2 * UNIT

    def log2(x):
        return mp.nstr(mp.log(x, 2), 5)

    print(f"rational: largest error {log2(a_r)}, rounding P {log2(b_p)}, Q {log2(b_q)}")
    print(f"exp factor: largest error {log2(a_e)}, rounding {log2(b_e)}")
    print(f"bound on the lanes' E1: 2^{log2(bound)} ({mp.nstr(bound, 6)}); bracket 2^{log2(BRACKET)}")
    for name, c in (("kFarP", p), ("kFarQ", q), ("kFarExp", e)):
        print(f"constexpr double {name}[{len(c)}] = {{" + ", ".join(float(x).hex() for x in c) + "};")


if __name__ == "__main__":
    main()
