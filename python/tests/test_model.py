"""The model as Python holds it: shapes, changes between calls, refusals, threads."""

import os
import pathlib
import subprocess
import sys
import threading

import numpy as np
import pytest

import drawdown

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "wellfield.txt"


def test_grid_rows_run_south_to_north():
    m = drawdown.Model(nx=40, ny=25, dx=100, T=20000, S=0.001, tdays=5, wells=[[1.2, 1.4, 5e5]])
    g = m.grid()
    assert g.shape == (25, 40) and g.dtype == np.float32
    assert np.unravel_index(np.argmax(g), g.shape) == (0, 0)
    m.wells = [[39.5, 24.0, 5e5]]  # north-east
    assert np.unravel_index(np.argmax(m.grid()), (25, 40)) == (23, 38)
    assert m.points(np.zeros((3, 2)), [1, 2]).shape == (3, 2)


def test_cells_beyond_a_boundary_are_nan():
    # Node J lies at northing (J - 0.5) DX: the line at 1000 ft passes between rows 10 and 11.
    m = drawdown.Model(nx=15, ny=20, dx=100, T=20000, S=0.001, tdays=5, wells=[[7, 4, 5e5]],
                       boundaries=["constant-head:0,1000,1,1000"])
    g = m.grid()
    assert np.isnan(g[10:]).all() and not np.isnan(g[:10]).any()
    with pytest.raises(ValueError, match="beyond --boundary"):
        m.points([[7, 15]], [1])
    with pytest.raises(ValueError, match="lies across"):
        m.wells = [[7, 4, 5e5], [7, 16, 1e5]]
        m.grid()
    with pytest.raises(ValueError, match="the kind is constant-head or no-flow"):
        m.boundaries = ["river:0,0,1,1"]
    assert m.boundaries == ["constant-head:0,1000,1,1000"]


def test_changes_between_calls_equal_a_fresh_model():
    wells = [[3.5, 4.25, 3e5], [10, 2, -1e5]]
    m = drawdown.Model(nx=12, ny=9, dx=60, T=1000, S=0.01, tdays=3, wells=wells)
    for T, S, t, function in [(5000, 0.0004, 2, "exact"), (80000, 0.05, 30, "series")]:
        m.T, m.S, m.tdays, m.function = T, S, t, function
        m.scheduled = [("late", 6.0, 6.0, [(1.0, 2e5), (t / 4 + 1, 0.0)])]
        fresh = drawdown.Model(nx=12, ny=9, dx=60, T=T, S=S, tdays=t, wells=wells,
                               function=function, scheduled=m.scheduled)
        assert m.grid().tobytes() == fresh.grid().tobytes()
        assert m.grid(t).tobytes() == m.grid().tobytes()
        assert m.grid(t + 1).tobytes() != m.grid().tobytes()
    assert np.float32(m.S) == np.float32(0.05) and m.function == "series"


def test_thread_counts_give_the_same_bits():
    rng = np.random.default_rng(7)
    wells = np.column_stack([rng.uniform(0, 120, 60), rng.uniform(0, 90, 60),
                             rng.uniform(-1e5, 8e5, 60)])
    m = drawdown.Model(nx=120, ny=90, dx=40, T=30000, S=0.002, tdays=20, wells=wells)
    grids = [m.grid(threads=n).tobytes() for n in (1, 2, 0)]
    assert grids[0] == grids[1] == grids[2]
    xy = rng.uniform(0, 100, (500, 2))
    tables = [m.points(xy, [1, 5, 20], threads=n).tobytes() for n in (1, 3)]
    assert tables[0] == tables[1]


def write(folder, text):
    path = pathlib.Path(folder) / "in.txt"
    path.write_text(text)
    return path


SETTINGS = ["10", "10", "2", "1", "0", "0", "50000", "0.001", "10", "50", "1", "5", "5", "1000"]


def with_value(index, value):
    values = list(SETTINGS)
    values[index] = value
    return "".join(v + "\n" for v in values)


REFUSED = [
    ("not a number", with_value(6, "abc"), ["T (transmissivity) = abc", "59"]),
    ("integer range", with_value(0, "99999999999"), ["NX", "64"]),
    ("ended early", "".join(v + "\n" for v in SETTINGS[:8]), ["ended after line 8", "TDAYS"]),
    ("empty", "", ["is empty"]),
    ("grid too large", with_value(1, "301"), ["NY", "at most 300 nodes"]),
    ("too many wells", with_value(10, "1000") + "1\n1\n1\n" * 999, ["NWELL", "at most 999"]),
]


@pytest.mark.parametrize("name,text,parts", REFUSED, ids=[r[0] for r in REFUSED])
def test_refused_inputs_raise_the_programs_note(exe, tmp_path, name, text, parts):
    path = write(tmp_path, text)
    with pytest.raises(ValueError) as raised:
        drawdown.read_input(path)
    message = str(raised.value)
    assert all(part in message for part in parts), message
    # The note the program writes last for the same file is in the message.
    done = subprocess.run([str(exe), "-q", "in.txt", "report.txt"], cwd=tmp_path,
                          capture_output=True, text=True, check=False)
    assert done.returncode != 0
    note = done.stderr.strip().splitlines()[-1].removeprefix("drawdown: ")
    assert note.replace("in.txt", str(path)) in message


MATH = [
    ("S = 0", {"S": 0.0}, "SING", "S (storage coefficient) = 0: must be greater than 0"),
    ("T < 0", {"T": -5.0}, "DOMAIN", "T (transmissivity) = -5: negative while TDAYS"),
    ("NaN time", {"tdays": float("nan")}, "DOMAIN", ""),
]


@pytest.mark.parametrize("name,change,kind,note", MATH, ids=[m[0] for m in MATH])
def test_math_failures_raise_arithmetic_error(name, change, kind, note):
    values = dict(nx=8, ny=8, dx=50, T=5000.0, S=0.001, tdays=1.0, wells=[[4, 4, 1e5]])
    values.update(change)
    m = drawdown.Model(**values)
    for call in (m.grid, lambda: m.points([[2.5, 2.5]], [values["tdays"]])):
        with pytest.raises(ArithmeticError) as raised:
            call()
        message = str(raised.value)
        assert f"- log: {kind} error" in message and "in EXPI" in message and note in message
    with pytest.raises(ArithmeticError, match="SING error.*u = 0"):
        drawdown.well_function(np.array([1.0, 0.0]))
    with pytest.raises(ArithmeticError, match="DOMAIN error.*u = -1"):
        drawdown.well_function(np.array([-1.0]), kind="exact")


def test_math_failure_of_a_file_names_its_line(tmp_path):
    m = drawdown.read_input(write(tmp_path, with_value(7, "0")))
    with pytest.raises(ArithmeticError, match=r"M6202: MATH.*in\.txt:8: S"):
        m.grid()


def test_missing_file_is_not_made():
    missing = pathlib.Path("no-such-input.txt")
    with pytest.raises(FileNotFoundError):
        drawdown.read_input(missing)
    assert not missing.exists()


SURVIVES = f"""
import numpy as np, drawdown
for bad in (lambda: drawdown.read_input("absent.txt"),
            lambda: drawdown.read_input("bad.txt"),
            lambda: drawdown.Model(nx=5, ny=5, dx=10, T=1, S=0, tdays=1, wells=[[1, 1, 1]]).grid(),
            lambda: drawdown.well_function(np.array([np.nan]), "exact"),
            lambda: drawdown.Model(nx=301, ny=5, dx=10, T=1, S=1, tdays=1)):
    try:
        bad()
    except (ValueError, ArithmeticError, OSError):
        pass
m = drawdown.read_input({str(EXAMPLE)!r})
m.grid(); m.points([[3, 4]], [1, 2])
print("alive")
"""


def test_failures_end_nothing_print_nothing_leave_nothing(tmp_path):
    (tmp_path / "bad.txt").write_text("10\n10\n2\n1\n0\n0\n1e99\n")
    env = dict(os.environ, PYTHONPATH=os.path.dirname(drawdown.__file__))
    done = subprocess.run([sys.executable, "-c", SURVIVES], cwd=tmp_path, env=env,
                          capture_output=True, text=True, check=False)
    assert (done.returncode, done.stdout, done.stderr) == (0, "alive\n", "")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["bad.txt"]


def big_model():
    rng = np.random.default_rng(11)
    wells = np.column_stack([rng.uniform(0, 300, 999), rng.uniform(0, 300, 999),
                             rng.uniform(1e4, 5e5, 999)])
    return drawdown.Model(nx=300, ny=300, dx=50, T=50000, S=0.001, tdays=365, wells=wells)


@pytest.mark.skipif(len(os.sched_getaffinity(0)) < 2, reason="needs two processors")
def test_the_engine_runs_without_the_interpreter_lock():
    # While one thread is inside the engine, another goes on running Python.
    # No thread is made to give the lock up (the switch interval is long), so
    # a call that held it would keep the other from its first step until the
    # call, and the thread, had ended.
    m = big_model()
    inside, done = threading.Event(), threading.Event()

    def worker():
        inside.set()
        m.grid(threads=1)
        done.set()

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        t = threading.Thread(target=worker)
        t.start()
        inside.wait()
        steps = 0
        while not done.wait(0.0002):
            steps += 1
        t.join()
    finally:
        sys.setswitchinterval(interval)
    assert steps >= 10, steps


def test_grid_owns_its_cells_and_the_model_is_kept_apart():
    m = drawdown.read_input(EXAMPLE)
    g = m.grid()
    first = g.copy()
    del m
    assert np.array_equal(g, first) and g.base is not None


LANES = """
import sys
import drawdown
try:
    m = drawdown.Model(nx=30, ny=20, dx=80, T=20000, S=0.001, tdays=4, wells=[[7.5, 9.25, 4e5]])
    sys.stdout.write(m.grid().tobytes().hex())
except ValueError as e:
    sys.stdout.write("ValueError: " + str(e))
"""


def test_the_lane_switch_is_refused_or_gives_the_plain_bits():
    def run(**env):
        done = subprocess.run([sys.executable, "-c", LANES], capture_output=True, text=True,
                              check=True, env=dict(os.environ, **env,
                                                   PYTHONPATH=os.path.dirname(drawdown.__file__)))
        return done.stdout
    plain = run(DRAWDOWN_ENGINE="plain")
    assert len(plain) == 2 * 4 * 30 * 20
    assert run(DRAWDOWN_LANES="scalar") == plain
    refused = run(DRAWDOWN_LANES="mmx")
    assert refused.startswith("ValueError: DRAWDOWN_LANES=mmx: no such lane set (") and \
        "this processor has " in refused
