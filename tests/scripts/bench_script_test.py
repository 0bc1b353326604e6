#!/usr/bin/env python3
"""scripts/bench judged on stand-in benchmark programs: which rows pass, which fail and why."""
import os
import stat
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "bench")


def run_with(programs):
    """Runs scripts/bench over a build folder holding `programs` ({name: (output lines, status)})."""
    with tempfile.TemporaryDirectory() as build:
        folder = os.path.join(build, "bench", "fake")
        os.makedirs(folder)
        for name, (lines, status) in programs.items():
            path = os.path.join(folder, name)
            with open(path, "w") as program:
                program.write("#!/bin/sh\n")
                for line in lines:
                    program.write(f"echo '{line}'\n")
                program.write(f"exit {status}\n")
            os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        result = subprocess.run([sys.executable, SCRIPT, build], capture_output=True, text=True, timeout=60)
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


if __name__ == "__main__":
    unittest.main()
