"""The arithmetic of the report: medians, the spread of a median, ratios, and the
figures as the tables print them."""

import math


def median(xs):
    """The median of xs, the lower middle of an even count; None for none."""
    xs = sorted(x for x in xs if x is not None)
    return xs[(len(xs) - 1) // 2] if xs else None


def spread(xs):
    """How far the median of the samples xs may lie from the true one: the larger
    distance from the median to an end of its 95 % confidence interval, the order
    statistics at ranks n/2 -+ 0.98 sqrt(n), which for five samples or fewer are
    the least and the largest. 0 for fewer than two samples."""
    xs = sorted(x for x in xs if x is not None)
    n = len(xs)
    if n < 2:
        return 0.0
    h = 0.98 * math.sqrt(n)
    lo = max(0, math.floor(n / 2 - h))
    hi = min(n - 1, math.ceil(n / 2 + h) - 1)
    m = median(xs)
    return max(m - xs[lo], xs[hi] - m)


def ratio(a, b):
    return a / b if a is not None and b else None


def worse(*xs):
    xs = [x for x in xs if x is not None]
    return max(xs) if xs else None


def fig(x, places=2):
    """A figure for a table, or - for one not measured (the quick form leaves some out)."""
    return "-" if x is None else f"{x:.{places}f}"


def rat(x):
    return fig(x, 3)
