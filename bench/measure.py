"""Measuring: the builds, the tools that time things (Google Benchmark's JSON,
hyperfine's JSON, bench/peak.cpp) and the micro-benchmarks of the sort, its short
ranges, the parse and the writer. Each measure returns raw figures, lists of the
samples of each round or run, which run.py puts into build/bench/raw.json; the
report and the targets take everything from there. Times are in ns."""

import json
import os
import shutil
import subprocess
import sys
import time

from figures import SORTERS

UNITS = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}


class Run:
    """What every measure needs: the paths, the form of the run, the progress."""

    def __init__(self, root, quick):
        self.root = root
        self.quick = quick
        self.build = os.path.join(root, "build", "bench")
        self.bin = os.path.join(self.build, "bin")
        self.bench = os.path.join(self.build, "bench")
        self.scratch = os.path.join(self.build, "run")  # emptied at the end
        self.raw = os.path.join(self.build, "raw")  # the tools' own JSON, kept
        self.began = time.time()

    def progress(self, what):
        print(f"bench/run.sh: {int(time.time() - self.began)} s: {what}", file=sys.stderr, flush=True)

    def tool(self, name):
        return os.path.join(self.bench, name)

    def rawfile(self, name):
        return os.path.join(self.raw, name)


def pinned():
    """For the Google Benchmark programs, which time code inside one process: the
    child put on one CPU, the last of those this run may use. A process that the
    system moves to another CPU midway, its cache left behind, takes longer by
    chance. The whole programs are timed as a user runs them, free to start on
    any CPU: their start is part of their time, and one CPU makes it shorter for
    the program and its floor alike. None where the system cannot pin."""
    if not hasattr(os, "sched_setaffinity"):
        return None
    cpu = max(os.sched_getaffinity(0))
    return lambda: os.sched_setaffinity(0, {cpu})


def quiet(cmd, **kw):
    """Runs cmd, its output dropped; fails the run if it fails."""
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, **kw)


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


# --- the builds -------------------------------------------------------------------

def build_bench(run):
    run.progress("building the bench preset")
    quiet(["cmake", "--preset", "bench"], cwd=run.root)
    quiet(["cmake", "--build", "--preset", "bench"], cwd=run.root)


def build_unhardened(run):
    """The programs built with ORDER_HARDEN=OFF, in build/bench-unhardened."""
    d = os.path.join(run.root, "build", "bench-unhardened")
    quiet(["cmake", "--preset", "bench", "-B", d, "-DORDER_HARDEN=OFF"], cwd=run.root)
    quiet(["cmake", "--build", d, "--target", "orderdisk", "numgen"], cwd=run.root)
    return os.path.join(d, "bin")


def build_baseline(run, rev):
    """The programs and the sort benchmark of the commit rev, in build/bench-baseline:
    its tree taken out with git archive into src (again only when the commit
    changes), this tree's sort benchmark put in, built by its own bench preset
    into build. Returns the commit, its
    programs' folder and its two sort benchmarks."""
    commit = subprocess.run(["git", "rev-parse", "--verify", rev + "^{commit}"], cwd=run.root, check=True,
                            capture_output=True, text=True).stdout.strip()
    base = os.path.join(run.root, "build", "bench-baseline")
    src, out, stamp = os.path.join(base, "src"), os.path.join(base, "build"), os.path.join(base, "commit")
    old = open(stamp).read().strip() if os.path.exists(stamp) else None
    if old != commit:
        run.progress(f"taking out the baseline {commit[:12]}")
        fresh(src)
        tree = subprocess.Popen(["git", "archive", commit], cwd=run.root, stdout=subprocess.PIPE)
        quiet(["tar", "-x", "-C", src], stdin=tree.stdout)
        if tree.wait() != 0:
            raise RuntimeError(f"git archive {commit} failed")
        with open(stamp, "w") as f:
            f.write(commit + "\n")
    # The sort benchmark is this tree's, over the baseline's core: its inputs, which
    # are drawn fresh for each iteration, are then the same on both sides. Of the
    # core it takes sort.h alone (SORT_BENCH_BASELINE), which every commit has,
    # where the kernels' list and its names have changed.
    with open(os.path.join(run.root, "bench", "sort_bench.cpp")) as f:
        bench = f.read()
    with open(os.path.join(src, "bench", "sort_bench.cpp"), "w") as f:
        f.write("#define SORT_BENCH_BASELINE 1\n" + bench)
    run.progress(f"building the baseline {commit[:12]}")
    quiet(["cmake", "-S", src, "-B", out, "--preset", "bench"])
    quiet(["cmake", "--build", out, "--target", "orderdisk", "numgen", "ordercon", "sort_bench",
           "sort_bench_swapped"])
    return commit, os.path.join(out, "bin"), [os.path.join(out, "bench", b) for b in ("sort_bench", "sort_bench_swapped")]


# --- the tools that time ------------------------------------------------------------

def gbench(run, exe, args, keep):
    """One run of the Google Benchmark program exe with args; its JSON kept as keep
    in build/bench/raw. Returns {name: {"ns": time, counter: value ...}}, the
    aggregates under their run's name and the aggregate's ("chosen/rand_median");
    of repetitions of one benchmark, the least time."""
    path = run.rawfile(keep)
    with open(path, "w") as f:
        subprocess.run([exe, "--benchmark_format=json"] + args, check=True, stdout=f, stderr=subprocess.DEVNULL,
                       preexec_fn=pinned())
    with open(path) as f:
        doc = json.load(f)
    out = {}
    for b in doc["benchmarks"]:
        fig = {k: v for k, v in b.items() if isinstance(v, (int, float)) and k not in ("real_time", "cpu_time")}
        fig["ns"] = b["real_time"] * UNITS[b.get("time_unit", "ns")]
        fig["aggregate"] = int(b.get("run_type") == "aggregate")
        if b["name"] not in out or fig["ns"] < out[b["name"]]["ns"]:
            out[b["name"]] = fig
    return out


def hyperfine(run, commands, warmup, runs, keep, cwd, env=None):
    """hyperfine on the commands one after the other; its JSON kept as keep. Returns
    each command's median wall time in ns, in the order given."""
    path = run.rawfile(keep)
    quiet(["hyperfine", "-w", str(warmup), "-r", str(runs), "--export-json", path] + commands, cwd=cwd,
          stderr=subprocess.DEVNULL, env=env)
    with open(path) as f:
        return [r["median"] * 1e9 for r in json.load(f)["results"]]


def peak(run, cmd, stdin, cwd):
    """One run of cmd through bench/peak.cpp: (wall time in ns, peak memory in KiB)."""
    with open(os.path.join(cwd, stdin)) as f:
        out = subprocess.run([run.tool("peak")] + cmd, stdin=f, cwd=cwd, check=True, capture_output=True,
                             text=True).stdout.splitlines()[-1].split()
    # The last line: ordercon writes its own output before it.
    return float(out[0]) * 1e9, int(out[1])


def alternating(run, a, b, pairs, stdin, cwd):
    """pairs runs of a and of b by turns, the first of a pair taken by each in turn,
    so that a change in the machine's speed falls on both: [[a ns, b ns], ...]."""
    out = []
    for i in range(pairs):
        if i % 2 == 0:
            x = peak(run, a, stdin, cwd)[0]
            y = peak(run, b, stdin, cwd)[0]
        else:
            y = peak(run, b, stdin, cwd)[0]
            x = peak(run, a, stdin, cwd)[0]
        out.append([x, y])
    return out


# --- the micro-benchmarks --------------------------------------------------------------

def kernels(exe):
    """The kernels of the core's list (core/kernels.cpp), in its order, as the sort
    benchmark exe names its figures of them, KERNEL/random."""
    listed = subprocess.run([exe, "--benchmark_list_tests=true"], check=True, capture_output=True, text=True).stdout
    names = [n[: -len("/random")] for n in listed.split() if n.endswith("/random") and "/" not in n[: -len("/random")]]
    return [n for n in names if n not in SORTERS]


def sortbenches(run):
    return [run.tool("sort_bench"), run.tool("sort_bench_swapped")]


def sorts(run):
    """quicksort, its kernels, std::sort and the plain loop on 131071 values, in both
    link orders in turn each round: a few rounds of everything, then shorter ones of
    the four arrangements that take a few ms a sort, whose figures a burst of other
    jobs moves most. The quick form: one round without the plain loop on the
    adversarial arrangements, and two short ones that take quicksort on them too,
    so that each link order's figure there is the median of three rounds (of one
    round, the two orders came out 1.28 apart). {order: [round {name: figures}]}."""
    short = "--benchmark_filter=/(random|few|sorted|reversed|nearly)$"
    if run.quick:
        short += "|^quicksort/(adversary|organ)"
        rounds, fullrounds = 3, 1
        everybut = "|".join(["quicksort"] + kernels(sortbenches(run)[0]) + ["std::sort", "bound"])
        full = ("--benchmark_filter=^[^/]*/(random|few|sorted|reversed|nearly)$"
                f"|^({everybut})/(adversary|organ)")
        fulltime = shorttime = "--benchmark_min_time=0.1"
    else:
        rounds, fullrounds = 9, 3
        full = "--benchmark_filter=^[^/]*/[a-z_]*$"
        fulltime, shorttime = "--benchmark_min_time=0.5", "--benchmark_min_time=0.2"
    out = {"1": [], "2": []}
    for r in range(1, rounds + 1):
        run.progress(f"quicksort against std::sort and the plain loop, round {r} of {rounds}")
        for k, exe in enumerate(sortbenches(run), 1):
            args = [full, fulltime] if r <= fullrounds else [short, shorttime]
            out[str(k)].append(gbench(run, exe, args, f"sort.{k}.{r}.json"))
    return out


def shortranges(run):
    """partition on ranges of one length, both link orders in turn: {order: [round]}."""
    rounds, t = (1, "0.02") if run.quick else (2, "0.05")
    out = {"1": [], "2": []}
    for r in range(1, rounds + 1):
        run.progress(f"the short ranges' paths by length, round {r} of {rounds}")
        for k, exe in enumerate(sortbenches(run), 1):
            out[str(k)].append(gbench(run, exe, ["--benchmark_filter=^short/", "--benchmark_min_time=" + t],
                                      f"short.{k}.{r}.json"))
    return out


def parses(run):
    """The data file's parses, best of three runs (one in the quick form): [run]."""
    run.progress("the data file's parse")
    runs, t = (1, "0.1") if run.quick else (3, "0.5")
    return [gbench(run, run.tool("read_bench"), ["--benchmark_min_time=" + t], f"read.{r}.json")
            for r in range(1, runs + 1)]


def formats(run):
    """The writer's forms side by side in one process, repetitions in an order drawn
    at random, so that a burst of other jobs falls on all alike: {name: median ns
    a batch}."""
    run.progress("the writer's forms")
    reps = 3 if run.quick else 9
    got = gbench(run, run.tool("format_bench"),
                 [f"--benchmark_repetitions={reps}", "--benchmark_enable_random_interleaving=true",
                  "--benchmark_report_aggregates_only=true"], "format.json")
    return {"repetitions": reps,
            "median": {n[: -len("_median")]: f["ns"] for n, f in got.items() if n.endswith("_median")}}


def basecore(run, basebenches):
    """quicksort against the baseline's, the two benchmarks of each link order run by
    turns, the first of a round taken by each in turn, each process's best of a few
    repetitions, since a burst of other jobs only ever adds time (of one run each, a
    baseline against itself came out 1.59 on sorted values): {order: [round {name:
    [ns, baseline ns]}]}."""
    rounds, t = (3, "0.1") if run.quick else (5, "0.2")
    # The adversarial arrangements, a few hundred ms a sort, once a process.
    parts = {"short": ["--benchmark_filter=^quicksort/(random|few|sorted|reversed|nearly)$",
                       "--benchmark_min_time=" + t, "--benchmark_repetitions=3"],
             "adversary": ["--benchmark_filter=^quicksort/(adversary|organ)", "--benchmark_min_time=" + t]}

    def both(exe, which, r, k):
        got = {}
        for part, args in parts.items():
            got.update(gbench(run, exe, args, f"base.{k}.{r}.{which}.{part}.json"))
        return got

    out = {"1": [], "2": []}
    for r in range(1, rounds + 1):
        run.progress(f"quicksort against the baseline's, round {r} of {rounds}")
        for k, (new, base) in enumerate(zip(sortbenches(run), basebenches), 1):
            if r % 2:
                a = both(new, "new", r, k)
                b = both(base, "old", r, k)
            else:
                b = both(base, "old", r, k)
                a = both(new, "new", r, k)
            out[str(k)].append({n: [a[n]["ns"], b[n]["ns"]] for n in a if n in b and not a[n]["aggregate"]})
    return out
