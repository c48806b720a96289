"""The report: the tables of one run's figures as markdown, and the two pictures
(the scaling table and the phases, by gnuplot). Figures come from figures.py;
nothing here measures."""

import os
import subprocess

from figures import ADVERSARIES, ARRANGEMENTS, ORDERS, Figures
from stats import fig, median, rat, ratio, spread

PHASES = {"orderdisk": ["start", "opens", "count", "read", "parse", "sort", "format", "write", "close", "exit"],
          "numgen": ["start", "opens", "count", "draws", "format", "write", "close", "exit"]}


def table(head, rows):
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    out += ["| " + " | ".join(str(c) for c in r) + " |" for r in rows]
    return "\n".join(out) + "\n"


def shortpath(length):
    """The path that partition takes at a length, as core/sort.cpp sets its thresholds."""
    if length == 2:
        return "plain loop, closed form"
    return ("plain loop" if length <= 8 else "masks" if length <= 64
            else "lists (AVX-512: a vector a side where both ends stop densely)" if length <= 127 else "blocks")


def sorts(f, quick):
    rows = []
    for a in ARRANGEMENTS:
        q, s, p = f.ms(f"quicksort/{a}"), f.ms(f"std::sort/{a}"), f.ms(f"plainloop/{a}")
        rows.append([a, fig(q)] + [fig(f.ms(f"{k}/{a}")) for k in f.kernels()] + [fig(s),
                     fig(p), rat(ratio(q, s)), rat(ratio(q, p)), rat(ratio(f.ms(f"portable/{a}"), f.ms(f"sse2/{a}")))])
    out = ("quicksort on 131071 values, ms per sort (each includes copying the values into the\n"
           "table, the same for all). The sort benchmark is built twice, with its objects linked\n"
           "in the two orders, since where the linker puts the code moves its speed; each figure\n"
           "is the worse order's best run:\n\n")
    out += table(["arrangement", "quicksort"] + [f"{k} kernel" for k in f.kernels()] + ["std::sort",
                  "plain loop", "quicksort / std::sort", "quicksort / plain loop", "portable / SSE2"], rows)
    out += ("\nquicksort is the kernel the programs choose for this processor; the portable\n"
            "kernel is the one every other processor runs; few: 16 distinct values;\n"
            "nearly: sorted values with 1 % of the slots exchanged in pairs at random;\n"
            "organ: ascending to the middle, descending after it;\n"
            "adversary_smallest and adversary_largest: the arrangements that make the\n"
            "middle slot's value the smallest, or the largest, of every range.\n")
    if quick:
        out += "(The quick form leaves out the plain loop on these, some 5 s a sort.)\n"
    rows = [[a, fig(f.rate(f"quicksort/{a}"), 1), fig(f.rate(f"bound/{a}"), 1), rat(f.scanrate(a)[0])]
            for a in ADVERSARIES]
    out += ("\nComparisons per ns on the adversarial arrangements (8.59e9 comparisons each), and\n"
            "the bare AVX2 scan over the same slots, the most the cache feeds:\n\n")
    out += table(["arrangement", "quicksort", "bare scan", "quicksort / bare scan"], rows)
    out += ("\n(quicksort / bare scan from the two times paired in each run, the median over the\n"
            "runs in the worse link order.)\n\n"
            "The two link orders, quicksort's best ms in each (the two orders run one after\n"
            "the other in each round):\n\n")
    rows = [[a, fig(f.best("1", f"quicksort/{a}") / 1e6), fig(f.best("2", f"quicksort/{a}") / 1e6),
             rat(f.orders(f"quicksort/{a}"))] for a in ARRANGEMENTS]
    return out + table(["arrangement", "order 1", "order 2", "worse / better"], rows)


def shorts(f):
    paths = ["plainloop"] + f.kernels()
    rows = [[n, shortpath(n)] + [fig(f.shortns(p, a, n)) for a in ("random", "sorted") for p in paths]
            for n in f.shortlengths()]
    return ("The short ranges' paths: partition on a table of 16384 slots cut into ranges of\n"
            "one length, ns a range (the worse link order's best run, the copy of the values\n"
            "taken off); the plain loop is the loop itself, the kernels take the path named:\n\n"
            + table(["slots", "path"] + [f"{a}: plain loop" if p == "plainloop" else p
                                         for a in ("random", "sorted") for p in paths], rows))


def parses(f):
    rows = [[t, fig(f.parse(f"vector/{t}")), fig(f.parse(f"portable/{t}")), fig(f.parse(f"plain/{t}")),
             rat(ratio(f.parse(f"portable/{t}"), f.parse(f"vector/{t}")))] for t in ("numgen", "signed")]
    return (f"The data file's parse, 131071 values read from the page cache, ms (the best of\n"
            f"{len(f.raw['parses'])} runs):\n\n"
            + table(["text", "vector parse", "portable form", "plain rules", "portable / vector"], rows)
            + "\nnumgen: the text numgen writes; signed: the same values, every other one negative,\n"
              "after one or two blanks. The vector parse is SSE2 on x86-64 and the portable form\n"
              "elsewhere.\n")


def tools(f):
    t = f.raw["tools"]
    rows = []
    for task, what, program, instead in [
            ("disk", "sort 131071 values from numgen", "orderdisk", "LC_ALL=C sort -n rdata.txt -o out.txt"),
            ("gen", "write 10000000 random values", "numgen", "shuf -r -n 10000000 -i 0-2147483647 > shuf.txt")]:
        rows.append([what, program, instead,
                     fig(f.overrounds(task, "program"), 1), fig(f.overrounds(task, "instead"), 1),
                     rat(f.roundratio(task, "program", "instead")[0]),
                     fig(f.overrounds(task, "floor"), 1), rat(f.roundratio(task, "program", "floor")[0])])
    return ("The programs against the tools a user would run instead, median wall time in ms:\n\n"
            + table(["task", "this system", "instead", "time", "time instead", "ratio", "floor", "ratio to floor"],
                    rows)
            + f"\n({t['rounds']} rounds of hyperfine, each running the three commands of a row one after the\n"
              "other: each time is the median over the rounds of a round's median, each ratio the\n"
              "median over the rounds of the ratio within a round.)\n\n"
              "floor: bench/floor.cpp, the program's own system calls on as many bytes (reads of\n"
              "rdata.txt in the same chunks, stream calls of the same lengths on the same kind of\n"
              "stream), with the values drawn for numgen, and no parse, sort or text made.\n")


def formats(f):
    rows = []
    for k in ("rand", "mixed"):
        c, p, a, s = (f.perline(f"{n}/{k}") for n in ("chosen", "portable", "avx2", "sse2"))
        rows.append([k, fig(c), fig(a), fig(s), fig(p), rat(ratio(c, p)), rat(ratio(s, p))])
    g = Figures.pairs(f.raw["genfloor"])
    return (f"The writer's forms, ns per line on batches of {f.raw['tools']['batch']} values (the median of "
            f"{f.raw['formats']['repetitions']}\nrepetitions, interleaved at random):\n\n"
            + table(["values", "chosen form", "AVX2 form", "SSE2 form", "portable form", "chosen / portable",
                     "SSE2 / portable"], rows)
            + "\nrand: rand()'s values, as numgen writes them, most of 9 or 10 digits; mixed: 1 to\n"
              "10 digits at random, every other value negative. The chosen form is the one the\n"
              "programs run on this processor; the portable form is the one other processors run.\n\n"
            + f"numgen with 10000000 values and its floor, run by turns, {len(f.raw['genfloor'])} pairs, median ms:\n\n"
            + table(["numgen", "floor", "median of the pairs' numgen / floor"], [[fig(g[2]), fig(g[3]), rat(g[0])]]))


def hardening(f):
    h = f.raw["hardening"]
    rows = []
    for task, p in (("orderdisk, 131071 values from numgen", "orderdisk"), ("numgen, 10000000 values", "numgen")):
        r, _, a, b = Figures.pairs(h[p])
        rows.append([task, len(h[p]), fig(a, 1), fig(b, 1), rat(r)])
    return ("Hardening's cost: the programs as built (stack protector, fortified calls, PIE,\n"
            "full RELRO and BIND_NOW) against the same built with ORDER_HARDEN=OFF, run in\n"
            "turn, pair by pair; median wall time in ms and the median of the pairs' ratios:\n\n"
            + table(["task", "pairs", "hardened", "unhardened", "hardened / unhardened"], rows))


def change(value, xs):
    """What a ratio to the baseline says: "no change measured" where the spread of
    its median (stats.spread) holds 1.00, else faster or slower."""
    if value is None:
        return "-"
    s = spread(xs)
    if value - s <= 1 <= value + s:
        return "no change measured"
    return "faster" if value < 1 else "slower"


def baseline(f):
    b = f.raw["baseline"]
    core = basecore(b)
    rows = []
    for a in ARRANGEMENTS:
        row = [a]
        for k in ORDERS:
            xs = [r[f"quicksort/{a}"]["ns"] / r[f"baseline/quicksort/{a}"]["ns"] for r in core[k]
                  if f"quicksort/{a}" in r and f"baseline/quicksort/{a}" in r]
            m = median(xs)
            row += [rat(m), rat(spread(xs) if xs else None), change(m, xs)]
        rows.append(row)
    out = (f"quicksort against the baseline {b['commit'][:12]}'s, on the same 131071 values; each link\n"
           f"order's benchmark and the baseline's in the same order run by turns, {len(b['core']['1'])} rounds: "
           "in\neach order the median of the rounds' ratios, its spread (how far the median may lie\n"
           "from the true one, stats.py) and what the two say: no change measured where the\n"
           "spread holds 1.00:\n\n"
           + table(["arrangement", "order 1", "spread", "change", "order 2", "spread", "change"], rows))
    rows = []
    for task, p in (("orderdisk, 131071 values from numgen", "orderdisk"), ("numgen, 10000000 values", "numgen"),
                    ("ordercon, 31 values", "ordercon")):
        r, xs, x, y = Figures.pairs(b["pairs"][p])
        rows.append([task, len(b["pairs"][p]), fig(x, 2), fig(y, 2), rat(r), rat(spread(xs) if xs else None),
                     change(r, xs)])
    out += ("\nThe programs against the baseline's, run in turn, pair by pair; median wall time\n"
            "in ms and the median of the pairs' ratios, its spread and what they say:\n\n"
            + table(["task", "pairs", "this", "baseline", "this / baseline", "spread", "change"], rows))
    return out + ("\nThe bytes of this tree's programs and the baseline's on the same input:\n\n"
                  + table(["input", "bytes"], [[w, "the same" if s else "DIFFERENT"] for w, s in b["tables"]]))


def basecore(b):
    """The baseline pairs shaped as the sort rounds, the baseline's figures named
    baseline/NAME, so that Figures.paired takes their ratios."""
    out = {}
    for k, rounds in b["core"].items():
        out[k] = [dict([(n, {"ns": x}) for n, (x, _) in r.items()] + [("baseline/" + n, {"ns": y}) for n, (_, y) in r.items()])
                  for r in rounds]
    return out


def phases(f):
    out = ("Where the time of a run goes: orderdisk on 131071 values from numgen, numgen with\n"
           "10000000 values, each built as it ships with the calls that end each phase\n"
           "timed at link time (bench/marks.cpp); the median of each phase over the runs, ms:\n\n")
    for p, names in PHASES.items():
        ph = f.phases(p)
        out += table(["program", "runs"] + names + ["whole run"],
                     [[p, len(f.raw["phases"][p])] + [fig(ph[n], 3) for n in names] + [fig(ph["total"], 3)]]) + "\n"
    return out + ("start: from the fork to main; opens: the files opened (numgen's emptying the file\n"
                  "of the run before among them); count: the count read and the\n"
                  "rest of standard input left; read: inside the reads of rdata.txt; parse: the rest\n"
                  "of the load; draws: inside the draws of the values; format: the writer less its\n"
                  "calls into the stream; write: inside those calls; close: the stream's last bytes\n"
                  "flushed and closed; exit: from there until the program is reaped. The whole run's\n"
                  "median is not the sum of the phases' medians. The phases are drawn into\n"
                  "`phases.png` beside this file:\n\n"
                  "![The phases of orderdisk on 131071 values and of numgen on 10^7, ms](phases.png)\n")


def wine(f):
    w = f.raw["wine"]
    if w is None:
        return "(The Windows programs are not measured: mingw-w64 or wine is missing.)\n"
    n = w["nothing"] / 1e6
    rows = [[p + ".exe", fig(w[p] / 1e6, 1), fig(n, 1), rat(w[p] / w["nothing"])] for p in ("orderdisk", "numgen")]
    return ("The Windows programs under wine, median wall time in ms on 131071 values, against a\n"
            "program that does nothing built by the same compiler, all under one wine server\n"
            "kept up for the measurement:\n\n"
            + table(["program", "time", "time of a program that does nothing", "ratio"], rows))


def scaling(f):
    rows = [[p, k, f"{t / 1e9:.4f}", m] for p, k, t, m in f.raw["scaling"]]
    return ("Scaling, five runs of each: the median wall time and the least peak resident memory. `orderdisk`'s\n"
            f"table takes 512 KiB whatever the count; `numgen` holds one batch of {f.raw['tools']['batch']} values\n"
            "at a time, so its memory does not grow with the count (single runs of one count\n"
            "differ by some hundreds of KiB, only ever upward: pages of the C library that are\n"
            "mapped in or not).\n\n"
            + table(["program", "values", "time (s)", "peak memory (KiB)"], rows)
            + "\nsort -n: LC_ALL=C sort -n rdata.txt -o out.txt on the same file as orderdisk;\n"
              "shuf -r: shuf -r -n COUNT -i 0-2147483647 -o shuf.txt.\n\n"
              "The script also draws the times log-log into `build/bench/scaling.png`, and copies\n"
              "the picture beside this file:\n\n"
              "![Wall time against count, log-log: orderdisk and sort -n from 1000 to 131071 values, numgen and "
              "shuf -r from 10^5 to 10^8](scaling.png)\n")


def body(raw):
    f = Figures(raw)
    parts = [sorts(f, raw["quick"]), shorts(f), parses(f), tools(f), formats(f), hardening(f), baseline(f),
             phases(f)]
    parts.append("(The quick form leaves out the Windows programs.)\n" if raw["quick"] else wine(f))
    parts.append(scaling(f))
    return "\n".join(parts)
