"""What the module's tests share: the built program and random runs."""

import os
import pathlib
import subprocess

import numpy as np
import pytest

import drawdown


def program():
    """The program built beside the module (build/X/python -> build/X)."""
    given = os.environ.get("DRAWDOWN_EXE")
    if given:
        return pathlib.Path(given)
    return pathlib.Path(drawdown.__file__).resolve().parent.parent / "drawdown"


@pytest.fixture(scope="session")
def exe():
    path = program()
    if not path.is_file():
        pytest.skip(f"the program is not built at {path}")
    return path


def quarter(rng, low, high, size=None):
    """Multiples of 0.25: their text, their double and their float agree."""
    return rng.integers(int(low * 4), int(high * 4), size=size) / 4.0


class RandomRun:
    """A small input file, scheduled wells and points, as both sides take them."""

    def __init__(self, seed, function, units="us"):
        rng = np.random.default_rng(seed)
        self.function = function
        self.units = units
        self.nx, self.ny = (int(v) for v in rng.integers(3, 30, size=2))
        self.dx = int(rng.integers(10, 200))
        self.T = float(rng.choice([500, 2500, 12000, 50000, 180000]))
        self.S = float(rng.choice([0.0001, 0.0003, 0.001, 0.02, 0.15]))
        self.tdays = float(quarter(rng, 0.25, 60))
        n = int(rng.integers(1, 12))
        self.wells = np.column_stack(
            [quarter(rng, 0, self.nx + 2, n), quarter(rng, 0, self.ny + 2, n),
             rng.integers(-200000, 900000, size=n).astype(float)])
        self.scheduled = []
        for k in range(int(rng.integers(0, 4))):
            starts = np.unique(quarter(rng, 0, 40, int(rng.integers(1, 4))))
            rates = rng.integers(-100000, 700000, size=len(starts)).astype(float)
            self.scheduled.append(
                (f"s{k}", float(quarter(rng, 0, self.nx + 1)), float(quarter(rng, 0, self.ny + 1)),
                 [(float(s), float(r)) for s, r in zip(starts, rates)]))
        self.xy = np.column_stack([quarter(rng, 0, self.nx + 1, 6), quarter(rng, 0, self.ny + 1, 6)])
        # Nodes too, where a point's drawdown at TDAYS is the grid's cell.
        nodes = np.column_stack([rng.integers(1, self.nx + 1, 4), rng.integers(1, self.ny + 1, 4)])
        self.xy = np.vstack([self.xy, nodes]).astype(np.float32)
        self.times = sorted({self.tdays, *quarter(rng, 0.25, 90, 4).tolist()})
        # Beyond every well and point: none, one, a corner or a strip, by seed.
        east, west = (self.nx + 2.5) * self.dx, -1.5 * self.dx
        north = (self.ny + 2.5) * self.dx
        lines = [f"no-flow:{east:g},0,{east:g},1", f"constant-head:0,{north:g},1,{north:g}",
                 f"constant-head:{west:g},0,{west:g},1"]
        self.boundaries = [[], lines[:1], lines[:2], [lines[0], lines[2]]][seed % 4]

    def input_text(self):
        values = [self.nx, self.ny, 2, 1, 0, 0, self.T, self.S, self.tdays, self.dx, len(self.wells)]
        values += [f"{v:g}" for row in self.wells for v in row]
        return "".join(f"{v}\n" for v in values)

    def write(self, folder):
        folder = pathlib.Path(folder)
        (folder / "in.txt").write_text(self.input_text())
        (folder / "points.csv").write_text(
            "name,x,y\n" + "".join(f"p{i},{x:g},{y:g}\n" for i, (x, y) in enumerate(self.xy)))
        rows = [f"{name},{x:g},{y:g},{s:g},{r:g}\n"
                for name, x, y, steps in self.scheduled for s, r in steps]
        rate = "rate_m3_per_day" if self.units == "si" else "rate_gpd"
        (folder / "wells.csv").write_text(f"name,x,y,start_days,{rate}\n" + "".join(rows))
        return folder / "in.txt"

    def model(self, folder):
        m = drawdown.read_input(self.write(folder))
        m.scheduled = self.scheduled
        m.function = self.function
        m.units = self.units
        m.boundaries = self.boundaries
        return m

    def table(self, exe, folder):
        """The program's --table values, (points, times) as float32."""
        self.write(folder)
        args = [str(exe), "-q", "--points", "points.csv",
                "--times", ",".join(f"{t:g}" for t in self.times),
                "--table", "table.csv", "--well-function", self.function, "--units", self.units]
        if self.scheduled:
            args += ["--wells", "wells.csv"]
        for line in self.boundaries:
            args += ["--boundary", line]
        done = subprocess.run(args + ["in.txt", "report.txt"], cwd=folder,
                              capture_output=True, text=True, check=False)
        assert done.returncode == 0, done.stderr
        lines = (pathlib.Path(folder) / "table.csv").read_text().splitlines()[1:]
        values = [np.float32(line.rsplit(",", 1)[1]) for line in lines]
        return np.array(values, dtype=np.float32).reshape(len(self.xy), len(self.times))
