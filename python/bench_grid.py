"""Times the full-size grid from Python: 300 by 300 nodes, 999 wells at
fractional positions, 365 days (the W1 workload's aquifer), on one thread and
on all, against the cost of a call that sums nothing.

    PYTHONPATH=build/dev/python /usr/bin/python3 python/bench_grid.py
"""

import argparse
import os
import time

import numpy as np

import drawdown


def best(call, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--function", default="series", choices=["series", "exact"])
    args = parser.parse_args()

    rng = np.random.default_rng(1)
    wells = np.column_stack([rng.uniform(0.5, 300.5, 999), rng.uniform(0.5, 300.5, 999),
                             rng.uniform(5e4, 1e6, 999)])
    m = drawdown.Model(nx=300, ny=300, dx=50, T=10000, S=0.0001, tdays=365, wells=wells,
                       function=args.function)
    empty = drawdown.Model(nx=300, ny=300, dx=50, T=10000, S=0.0001, tdays=365)
    pairs = 300 * 300 * 999
    m.grid()  # the helpers start once

    overhead = best(empty.grid, args.repeat * 20)
    print(f"call without wells: {overhead * 1e6:8.1f} us")
    for threads in (1, 0):
        seconds = best(lambda: m.grid(threads=threads), args.repeat)
        label = "1 thread" if threads == 1 else f"{len(os.sched_getaffinity(0))} processors"
        print(f"grid, {label:>14}: {seconds * 1e3:8.2f} ms, "
              f"{seconds / pairs * 1e9:.3f} ns per node-well pair")


if __name__ == "__main__":
    main()
