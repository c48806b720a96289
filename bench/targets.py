"""The targets: each a figure of the report, measured paired, against its limit.
A figure that is the median of samples (rounds or pairs) carries their spread
(stats.spread). A miss fails the run; in the quick form a miss by less than the
figure's spread is reported as within the spread and does not."""

from figures import Figures
from report import basecore
from stats import spread

BASE = "baseline"


def targets(raw):
    """[(name, figure, "<=" or ">=", limit, samples)]."""
    f = Figures(raw)
    out = []

    # loose: the limit holds with the figure's spread taken off, in both forms
    # ("no slower than its spread").
    def add(name, got, op, limit, loose=False):
        value, xs = got if isinstance(got, tuple) else (got, [])
        out.append((name, value, op, limit, xs, loose))

    # The plain loop on the adversarial arrangements is no target, since its own time
    # moves twofold between runs (3.4 to 7.6 s), and the bare scan, which moves with
    # the machine as quicksort does, takes its place.
    add("quicksort / std::sort, random", f.paired("quicksort/random", "std::sort/random"), "<=", 0.5)
    for a in ("adversary_smallest", "adversary_largest"):
        add(f"quicksort / bare scan, comparisons per ns, {a}", f.scanrate(a), ">=", 0.85)
    # Over runs where each order's figure came from one run, the worse link order
    # came out 1.19 and 1.34 of the better; 1.05 with the best of several.
    add("quicksort, worse link order / better, any arrangement", f.spreadoforders(), "<=", 1.15)
    add("portable kernel / SSE2 kernel, random", f.paired("portable/random", "sse2/random"), "<=", 1.5)
    add("portable parse / vector parse, numgen's text", f.parsepaired("portable/numgen", "vector/numgen"), "<=", 2)
    # sort -n's own time has moved from 53 to 69 ms between full runs, more than
    # orderdisk's, so its bound is the widest ratio seen.
    add("orderdisk / sort -n, 131071 values", f.roundratio("disk", "program", "instead"), "<=", 0.16)
    add("orderdisk / its floor, 131071 values", f.roundratio("disk", "program", "floor"), "<=", 2.25)
    add("numgen / shuf, 10000000 values", f.roundratio("gen", "program", "instead"), "<=", 0.2)
    g = Figures.pairs(raw["genfloor"])
    add("numgen / its floor, 10000000 values, median of alternating pairs", (g[0], g[1]), "<=", 1.2)
    if raw["wine"]:
        add("orderdisk.exe / a program that does nothing, under wine",
            raw["wine"]["orderdisk"] / raw["wine"]["nothing"], "<=", 1.6)
    od = [m for p, _, _, m in raw["scaling"] if p == "orderdisk"]
    add("orderdisk peak memory, MiB", max(od) / 1024, "<=", 2)
    # The same at every count: only pages of the C library mapped in or not move
    # these figures (36 to 136 KiB over runs of the same code), while memory that grew
    # with the count would add megabytes at 10^8 values.
    ng = [m for p, _, _, m in raw["scaling"] if p == "numgen"]
    add("numgen peak memory, largest less smallest over the counts, KiB", max(ng) - min(ng), "<=", 256)
    for p, task in (("orderdisk", "131071 values"), ("numgen", "10000000 values")):
        h = Figures.pairs(raw["hardening"][p])
        add(f"hardened / unhardened {p}, {task}", (h[0], h[1]), "<=", 1.02)

    # Against the baseline, built from its commit and run by turns with this tree's.
    b = raw["baseline"]
    core = basecore(b)
    for a, limit in (("random", 0.92), ("sorted", 1.02), ("reversed", 1.02), ("few", 1.02)):
        add(f"quicksort / {BASE}'s, {a}", f.paired(f"quicksort/{a}", f"baseline/quicksort/{a}", core), "<=", limit)
    for a in ("nearly", "organ", "adversary_smallest", "adversary_largest"):
        add(f"quicksort / {BASE}'s, {a}", f.paired(f"quicksort/{a}", f"baseline/quicksort/{a}", core), "<=", 1,
            loose=True)
    add(f"inputs where the {BASE}'s programs gave other bytes", sum(1 for _, s in b["tables"] if not s), "<=", 0)
    r = Figures.pairs(b["pairs"]["orderdisk"])
    add(f"orderdisk / {BASE}'s, 131071 values", (r[0], r[1]), "<=", 0.96)
    for p in ("numgen", "ordercon"):
        r = Figures.pairs(b["pairs"][p])
        add(f"{p} / {BASE}'s", (r[0], r[1]), "<=", 1, loose=True)
    return out


def judge(rows, quick):
    """The lines of the targets rows (as targets gives them), and whether the run
    fails: a miss fails it, except in the quick form one by less than the figure's
    spread; a loose target is met whenever it holds with the spread taken off."""
    lines, failed = [], False
    for name, value, op, limit, xs, loose in rows:
        s = spread(xs)
        near = value is not None and (value - s <= limit if op == "<=" else value + s >= limit)
        met = near if loose else value is not None and (value <= limit if op == "<=" else value >= limit)
        words = ("at most" if op == "<=" else "at least") + (" its spread above" if loose else "")
        shown = "-" if value is None else f"{value:.3f}" if isinstance(value, float) else str(value)
        tail = f", spread {s:.3f} over {len(xs)}" if xs else ""
        if met:
            lines.append(f"- met: {name}: {shown} ({words} {limit:g}{tail})")
        elif near and quick:
            lines.append(f"- missed within the spread: {name}: {shown} ({words} {limit:g}{tail})")
        else:
            lines.append(f"- MISSED: {name}: {shown} ({words} {limit:g}{tail})")
            failed = True
    return lines, failed


def check(raw):
    return judge(targets(raw), raw["quick"])
