"""The module gives the program's bits: its table, its grid, its plain loop."""

import os
import subprocess
import sys

import numpy as np
import pytest

import drawdown

from conftest import RandomRun

RUNS = [(seed, function) for seed in (1, 2, 3, 4) for function in ("series", "exact")]
UNITS = [(seed, function, units) for seed, function in RUNS for units in ("us", "si")]


def same_bits(a, b):
    a, b = np.ascontiguousarray(a), np.ascontiguousarray(b)
    return a.shape == b.shape and a.dtype == b.dtype and a.tobytes() == b.tobytes()


@pytest.mark.parametrize("seed,function,units", UNITS)
def test_points_and_grid_equal_the_programs_table(exe, tmp_path, seed, function, units):
    run = RandomRun(seed, function, units)
    table = run.table(exe, tmp_path)
    m = run.model(tmp_path)
    values = m.points(run.xy, run.times)
    assert same_bits(values, table)
    # At a node at TDAYS the point is the grid's cell (I, J) at [J - 1, I - 1].
    grid = m.grid()
    at = run.times.index(run.tdays)
    for p, (x, y) in enumerate(run.xy):
        if float(x).is_integer() and float(y).is_integer() and 1 <= x <= run.nx and 1 <= y <= run.ny:
            assert same_bits(grid[int(y) - 1, int(x) - 1], values[p, at])


SWEEP = """
import sys, numpy as np, drawdown
from conftest import RandomRun
run = RandomRun(int(sys.argv[1]), sys.argv[2])
m = run.model(sys.argv[3])
out = []
for T in (900.0, 20000.0, 150000.0):
    for S in (0.0002, 0.01, 0.2):
        m.T, m.S = T, S
        out.append(m.grid())
        out.append(m.grid(run.tdays * 3))
        out.append(m.points(run.xy, run.times))
np.savez(sys.argv[4], *out)
"""


@pytest.mark.parametrize("seed,function", RUNS[:4])
def test_a_sweep_of_T_and_S_equals_the_plain_loop(tmp_path, seed, function):
    results = {}
    for engine in ("", "plain"):
        env = dict(os.environ, DRAWDOWN_ENGINE=engine)
        env["PYTHONPATH"] = os.pathsep.join(
            [os.path.dirname(__file__), os.path.dirname(drawdown.__file__)])
        out = tmp_path / f"{engine or 'engine'}.npz"
        subprocess.run([sys.executable, "-c", SWEEP, str(seed), function, str(tmp_path), str(out)],
                       env=env, check=True)
        with np.load(out) as saved:
            results[engine] = [saved[k] for k in sorted(saved.files, key=lambda k: int(k[4:]))]
    assert len(results[""]) == 27
    for fast, plain in zip(results[""], results["plain"]):
        assert same_bits(fast, plain)


def e1_reference(u):
    """E1 in double by its convergent series, for u up to a few."""
    u = np.asarray(u, dtype=np.float64)
    total, term = np.zeros_like(u), np.ones_like(u)
    for k in range(1, 80):
        term = term * -u / k
        total -= term / k
    return -np.euler_gamma - np.log(u) + total


def test_well_function_against_the_exponential_integral():
    u = np.geomspace(1e-6, 4.0, 400).astype(np.float32).reshape(20, 20)
    exact = drawdown.well_function(u, kind="exact")
    series = drawdown.well_function(u)
    assert exact.shape == series.shape == u.shape
    assert exact.dtype == series.dtype == np.float32
    ref = e1_reference(u)
    assert np.all(np.abs(exact - ref) <= np.spacing(np.abs(exact)))
    small = u <= 0.1
    np.testing.assert_allclose(series[small], ref[small], rtol=1e-4)
    # The truncated sum stops at 0 from about u = 3.83 on; the integral does not.
    assert np.all(series[u >= 3.9] == 0) and np.all(exact[u >= 3.9] > 0)
