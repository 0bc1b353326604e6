#!/usr/bin/env python3
"""scripts/bench judged on stand-in benchmark programs: which rows pass, which fail and why."""
import os
import re
import stat
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "bench")


def rows_of(lines):
    return [line.split()[1] for line in lines if line.startswith("BENCH ") and len(line.split()) > 1]


def run_with(programs, owed=None, built=True):
    """Runs scripts/bench over a build folder holding `programs` ({name: (output lines, status)}).

    `owed` ({name: [row, ...]}) is the list of rows the run owes; by default the rows each program prints.
    Without `built` the build folder is an empty one.
    """
    if owed is None:
        owed = {name: rows_of(lines) for name, (lines, _) in programs.items()}
    with tempfile.TemporaryDirectory() as build:
        rows = os.path.join(build, "rows")
        with open(rows, "w") as listing:
            listing.write("# program row\n")
            for name, names in owed.items():
                for row in names:
                    listing.write(f"{name} {row}\n")
        folder = os.path.join(build, "bench", "fake")
        if built:
            os.makedirs(folder)
        for name, (lines, status) in programs.items() if built else []:
            path = os.path.join(folder, name)
            with open(path, "w") as program:
                program.write("#!/bin/sh\n")
                for line in lines:
                    program.write(f"echo '{line}'\n")
                program.write(f"exit {status}\n")
            os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        result = subprocess.run([sys.executable, SCRIPT, "--rows", rows, build], capture_output=True, text=True,
                                timeout=60)
        return result.returncode, [line for line in result.stdout.splitlines() if line.startswith("FAILED")]


class BenchScriptTest(unittest.TestCase):
    def test_rows_and_programs(self):
        good = "BENCH a figure=2 baseline=1 unit=ms limit=3"
        cases = [
            # (lines the program prints, its status, the FAILED text naming it or None when it passes)
            ([good], 0, None),
            (["BENCH a figure=4 baseline=1 unit=ms limit=3"], 0, "over its limit"),
            (["BENCH a figure=90 baseline=100 unit=req/s limit=1.2"], 0, None),
            (["BENCH a figure=50 baseline=100 unit=req/s limit=1.2"], 0, "over its limit"),
            (["BENCH a figure=7 baseline=- unit=ms budget=8"], 0, None),
            (["BENCH a figure=9 baseline=- unit=ms budget=8"], 0, "misses its budget"),
            # A rate's budget is a floor: more is better.
            (["BENCH a figure=3500 baseline=- unit=req/s budget=3000"], 0, None),
            (["BENCH a figure=2500 baseline=- unit=req/s budget=3000"], 0, "misses its budget"),
            (["BENCH a figure=61 baseline=- unit=fps budget=60"], 0, None),
            (["BENCH a figure=59 baseline=- unit=fps budget=60"], 0, "misses its budget"),
            (["BENCH a figure=-1.5 baseline=- unit=MiB budget=5"], 0, None),
            (["BENCH a figure=2 baseline=1 unit=ms"], 0, "neither a limit nor a budget"),
            (["BENCH a figure=0 baseline=- unit=ms budget=8"], 0, "nothing was measured"),
            (["BENCH a figure=0 baseline=- unit=req/s budget=1"], 0, "nothing was measured"),
            (["BENCH a figure=2 baseline=- unit=ms limit=3"], 0, "over its limit"),
            (["BENCH a figure=x baseline=- unit=ms budget=8"], 0, "unreadable line"),
            ([good], 1, "status 1"),
            (["no figures here"], 0, "0 figures"),
        ]
        programs = {f"bench_{i:02d}": (lines, status) for i, (lines, status, _) in enumerate(cases)}
        status, failed = run_with(programs)
        self.assertEqual(status, 1)
        for i, (lines, _, why) in enumerate(cases):
            name = f"bench_{i:02d}"
            mine = [f for f in failed if f.startswith(f"FAILED: {name}")]
            with self.subTest(lines=lines):
                if why is None:
                    self.assertEqual(mine, [])
                else:
                    self.assertTrue(any(why in f for f in mine), mine)

    def test_all_met_passes(self):
        good = "BENCH a figure=2 baseline=1 unit=ms limit=3"
        rate = "BENCH r figure=3500 baseline=- unit=req/s budget=3000"
        self.assertEqual(run_with({"bench_one": ([good], 0), "bench_two": ([good, rate], 0)}), (0, []))

    def test_one_missed_row_fails_the_run_when_every_program_exits_0(self):
        good = "BENCH a figure=2 baseline=1 unit=ms limit=3"
        cases = [
            ("BENCH b figure=4 baseline=1 unit=ms limit=3", "b ratio 4.00 over its limit 3"),
            ("BENCH b figure=9 baseline=- unit=ms budget=8", "b 9.00 ms misses its budget 8"),
            ("BENCH b figure=2500 baseline=- unit=req/s budget=3000", "b 2500.00 req/s misses its budget 3000"),
        ]
        for missed, why in cases:
            with self.subTest(missed=missed):
                status, failed = run_with({"bench_one": ([good], 0), "bench_two": ([good, missed], 0)})
                self.assertEqual(status, 1)
                self.assertEqual(failed, [f"FAILED: bench_two: {why}"])


    def test_the_rows_owed(self):
        good = "BENCH a figure=2 baseline=1 unit=ms limit=3"
        other = "BENCH b figure=2 baseline=1 unit=ms limit=3"
        cases = [
            # (programs built, rows owed, the FAILED lines)
            ("every owed row printed", {"bench_one": ([good, other], 0)}, {"bench_one": ["a", "b"]}, []),
            ("an owed program not built", {"bench_one": ([good], 0)}, {"bench_one": ["a"], "bench_two": ["a"]},
             ["FAILED: bench_two was not built: none of its rows (a) ran"]),
            ("an owed row not printed", {"bench_one": ([good], 0)}, {"bench_one": ["a", "b"]},
             ["FAILED: bench_one: printed no row b"]),
            ("a row not owed", {"bench_one": ([good, other], 0)}, {"bench_one": ["a"]},
             ["FAILED: bench_one: printed b, a row"]),
            ("a program not owed", {"bench_one": ([good], 0), "bench_two": ([good], 0)}, {"bench_one": ["a"]},
             ["FAILED: bench_two is not in"]),
            ("a row printed twice", {"bench_one": ([good, good], 0)}, {"bench_one": ["a"]},
             ["FAILED: bench_one: printed a twice"]),
            ("nothing owed", {"bench_one": ([good], 0)}, {}, ["FAILED: ", "FAILED: bench_one is not in"]),
        ]
        for what, programs, owed, why in cases:
            with self.subTest(what):
                status, failed = run_with(programs, owed)
                self.assertEqual(status, 1 if why else 0, failed)
                self.assertEqual(len(failed), len(why), failed)
                for line, start in zip(sorted(failed), sorted(why)):
                    self.assertTrue(line.startswith(start), (line, start))

    def test_a_build_folder_without_benchmarks_fails(self):
        good = "BENCH a figure=2 baseline=1 unit=ms limit=3"
        status, failed = run_with({"bench_one": ([good], 0), "bench_two": ([good], 0)}, built=False)
        self.assertEqual(status, 1)
        self.assertTrue(any("holds no built benchmarks" in line for line in failed), failed)
        for name in ("bench_one", "bench_two"):
            self.assertIn(f"FAILED: {name} was not built: none of its rows (a) ran", failed)

    def test_the_list_in_the_tree_names_every_benchmark_built(self):
        # Every program the benchmarks' CMake files make is owed rows, and
        # the list names no program they do not make.
        root = os.path.join(os.path.dirname(SCRIPT), "..")
        made = set()
        for folder, _, files in os.walk(os.path.join(root, "bench")):
            if "CMakeLists.txt" in files:
                with open(os.path.join(folder, "CMakeLists.txt")) as cmake:
                    made.update(re.findall(r"add_executable\((bench_\w+|emulator_load)\b", cmake.read()))
        made.discard("bench_bare_window")
        listed = set()
        with open(os.path.join(root, "bench", "rows")) as listing:
            for line in listing:
                line = line.split("#", 1)[0].split()
                if line:
                    listed.add(line[0])
        self.assertTrue(made)
        self.assertEqual(listed, made)


if __name__ == "__main__":
    unittest.main()
