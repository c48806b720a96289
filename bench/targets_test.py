"""The judgement of the targets and the spread it rests on:
python3 bench/targets_test.py"""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from stats import median, spread  # noqa: E402
from targets import judge  # noqa: E402


class Spread(unittest.TestCase):
    def test_cases(self):
        cases = [
            ([], 0.0),
            ([1.0], 0.0),
            ([1.0, 1.2], 0.2),  # few samples: out to the least and the largest
            ([0.9, 1.0, 1.3], 0.3),
            ([1.0] * 50 + [5.0, -5.0], 0.0),  # many: one wild sample on each side moves nothing
        ]
        for xs, want in cases:
            with self.subTest(xs=xs[:5]):
                self.assertAlmostEqual(spread(xs), want)

    def test_wide_interval_for_many_samples(self):
        xs = [float(k) for k in range(100)]
        # ranks 50 -+ 9.8 of 100 samples: the interval reaches 10 from the median
        self.assertEqual(median(xs), 49.0)
        self.assertAlmostEqual(spread(xs), 10.0)


def row(value, limit, xs=(), op="<=", loose=False):
    return ("t", value, op, limit, list(xs), loose)


class Judge(unittest.TestCase):
    def test_cases(self):
        # (row, quick, first word of the line, whether the run fails)
        cases = [
            (row(0.90, 0.92), False, "- met:", False),
            (row(0.93, 0.92, [0.91, 0.93, 0.99]), False, "- MISSED:", True),
            (row(0.93, 0.92, [0.91, 0.93, 0.99]), True, "- missed within the spread:", False),
            (row(0.99, 0.92, [0.98, 0.99, 1.0]), True, "- MISSED:", True),
            (row(0.80, 0.85, [0.8, 0.9], op=">="), True, "- missed within the spread:", False),
            (row(0.80, 0.85, [0.8, 0.81], op=">="), True, "- MISSED:", True),
            (row(1.03, 1, [0.97, 1.03, 1.09], loose=True), False, "- met:", False),
            (row(1.03, 1, [1.02, 1.03, 1.04], loose=True), False, "- MISSED:", True),
            (row(None, 1), True, "- MISSED:", True),
        ]
        for r, quick, word, fails in cases:
            with self.subTest(row=r, quick=quick):
                lines, failed = judge([r], quick)
                self.assertTrue(lines[0].startswith(word), lines[0])
                self.assertEqual(failed, fails)

    def test_one_miss_fails_the_run(self):
        lines, failed = judge([row(0.5, 1), row(2.0, 1), row(0.5, 1)], False)
        self.assertEqual(len(lines), 3)
        self.assertTrue(failed)


if __name__ == "__main__":
    unittest.main()
