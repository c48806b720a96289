"""The benchmarks, from one command: sh bench/run.sh [--quick] [--baseline REV] [--report] [FILE]

Builds the bench preset (optimised, in build/bench), then measures, side by side in
this one run, in the scratch folder build/bench/run:
  - quicksort, and each of its kernels that this processor runs (the list in
    core/kernels.cpp), against std::sort and the plain loop on 131071 values in six
    arrangements (Google Benchmark), with the benchmark built in two link orders
    and run in turn, three times each (nine for the four short arrangements): each
    figure is the worse order's best run; and the comparisons per ns on the
    adversarial arrangements against a bare scan over the same slots;
  - the short ranges' paths by length, from 2 to 128 slots;
  - the data file's parse on 131071 values of numgen's text and of a text with signs
    and blanks, and the writer's forms of line making (Google Benchmark);
  - orderdisk on 131071 values from numgen against LC_ALL=C sort -n, numgen with
    10000000 against shuf -r (rounds of hyperfine), each also against its floor,
    bench/floor.cpp: the same system calls on as many bytes with no text work; and
    numgen against its floor in alternating pairs;
  - the programs against the same built with ORDER_HARDEN=OFF, in alternating pairs;
  - the baseline: the programs and the sort benchmark of the commit REV (BASELINE
    below unless given), taken out with git archive and built in build/bench-baseline,
    run by turns with this tree's, and whether the programs give the same bytes;
  - the phases of a run of orderdisk and of numgen (bench/marks.cpp, bench/phases.cpp);
  - the Windows programs under wine against a program that does nothing;
  - a scaling table of wall time and peak memory (bench/peak.cpp).
The Google Benchmark programs run on one CPU (measure.pinned). A target is a ratio of
two figures measured paired: in the same process run, the same round of hyperfine,
or the same pair of runs by turns; its figure is the median over the rounds or
pairs (targets.py).

Measuring (measure.py, programs.py) writes the raw figures into build/bench/raw.json,
the tools' own JSON beside it in build/bench/raw/; the report (figures.py,
report.py, plots.py) and the targets (targets.py) are made from that file alone, and
--report makes them again from the last one without measuring. The tables, with the
date and the machine, and a line for each target go into build/bench/last.md and
are printed; when every target is met they go into FILE (doc/benchmarks.md unless
given) and the pictures beside it as scaling.png and phases.png. A run that misses
a target exits with status 1 and one that fails on the way at once, both leaving
FILE and its pictures as they were. numgen's and shuf's 10^8 values take about 1 GB
of disk for some seconds each; the scratch folder is emptied at the end. The full
run takes about a quarter of an hour and prints a line on standard error as each
part starts.

--quick: three to four minutes, for trying a change: fewer and shorter rounds of each
measure, no plain loop on the adversarial arrangements (some 5 s a sort), no
Windows programs, the scaling table up to 10^6 values; FILE is build/bench/quick.md
unless given. A miss by less than the figure's measured spread is reported as such
and does not fail the quick form.
"""

import argparse
import json
import os
import platform
import shutil
import subprocess
import sys
import time

import measure
import plots
import programs
import report
import targets

# The commit that a run is paired against unless --baseline names another.
BASELINE = "9b758fd"

def machine():
    model = "an unknown CPU"
    simd = "without AVX2"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name") and model == "an unknown CPU":
                    model = line.split(":", 1)[1].strip()
                if line.startswith("flags") and " avx2" in line:
                    simd = "with AVX-512" if " avx512f" in line else "with AVX2"
    except OSError:
        pass
    return {"model": model, "simd": simd, "cpus": os.cpu_count(), "system": f"{platform.system()} {platform.release()}",
            "date": time.strftime("%Y-%m-%d", time.gmtime()), "time": time.strftime("%H:%M", time.gmtime())}


def measured(run, rev):
    raw = {"quick": run.quick, "machine": machine()}
    measure.build_bench(run)
    commit, basebin, basebenches = measure.build_baseline(run, rev)
    unhard = measure.build_unhardened(run)
    measure.fresh(run.scratch)
    measure.fresh(run.raw)
    try:
        raw["sorts"] = measure.sorts(run)
        raw["short"] = measure.shortranges(run)
        raw["parses"] = measure.parses(run)
        raw["tools"] = programs.tools(run)
        raw["formats"] = measure.formats(run)
        raw["genfloor"] = programs.genfloor(run)
        raw["hardening"] = programs.hardening(run, unhard)
        raw["baseline"] = {"commit": commit, "core": measure.basecore(run, basebenches)}
        raw["baseline"].update(programs.baseprograms(run, basebin))
        raw["phases"] = programs.phases(run)
        raw["wine"] = None if run.quick else programs.wine(run)
        raw["scaling"] = programs.scaling(run)
    finally:
        shutil.rmtree(run.scratch, ignore_errors=True)
    raw["seconds"] = time.time() - run.began
    return raw


def heading(raw):
    m = raw["machine"]
    took = f"{int(raw['seconds'])} s" if raw["quick"] else f"{int((raw['seconds'] + 30) // 60)} min"
    form = " --quick" if raw["quick"] else ""
    return (f"# Benchmarks\n\nOne run of `sh bench/run.sh{form}`, which writes this file; see CONTRIBUTING.md for what\n"
            f"each figure measures.\n\nThe numbers below are from the run of {m['date']} at {m['time']} UTC on "
            f"{m['model']}\n{m['simd']}, {m['cpus']} logical CPUs, {m['system']}; the run took {took}. None of\n"
            "the programs uses more than one CPU; the benchmarks inside one process ran on one.\n\n")


def main():
    p = argparse.ArgumentParser(prog="bench/run.sh", description="Measures the benchmarks and writes the report.")
    p.add_argument("--quick", action="store_true", help="fewer and shorter rounds, to try a change")
    p.add_argument("--baseline", default=BASELINE, metavar="REV", help="the commit to pair against (%(default)s)")
    p.add_argument("--report", action="store_true", help="the report of the last run again, without measuring")
    p.add_argument("file", nargs="?", help="where the report goes when every target is met")
    a = p.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for tool in ("hyperfine", "gnuplot"):
        if not shutil.which(tool):
            sys.exit(f"bench/run.sh: {tool} not found (apt-get install -y hyperfine gnuplot-nox)")
    run = measure.Run(root, a.quick)
    rawpath = os.path.join(run.build, "raw.json")
    try:
        if a.report:
            with open(rawpath) as f:
                raw = json.load(f)
        else:
            raw = measured(run, a.baseline)
            with open(rawpath, "w") as f:
                json.dump(raw, f)
    except (subprocess.CalledProcessError, RuntimeError, OSError) as e:
        sys.exit(f"bench/run.sh: {e}")
    quick = raw["quick"]
    out = os.path.abspath(a.file or os.path.join(root, "build", "bench", "quick.md") if quick else
                          a.file or os.path.join(root, "doc", "benchmarks.md"))
    title = f"{raw['machine']['date']}, {raw['machine']['model']}"
    pictures = {}
    for name, draw in (("scaling", plots.scaling), ("phases", plots.phases)):
        pictures[name] = os.path.join(run.build, name + ".png")
        draw(raw, os.path.join(run.build, name + ".dat"), pictures[name], title)
    lines, failed = targets.check(raw)
    text = (heading(raw) + report.body(raw) + "\nThe targets, as the script checked them in that run:\n\n"
            + "\n".join(lines) + "\n")
    last = os.path.join(run.build, "last.md")
    with open(last, "w") as f:
        f.write(text)
    sys.stdout.write(text)
    if failed:
        sys.exit(f"bench/run.sh: a target was missed; {out} and its pictures are left as they were, this run's "
                 f"tables are in {last} and its pictures beside it")
    # Each file copied beside its place first, then moved into it, so that a run
    # stopped on the way leaves them as they were.
    places = [(last, out)] + [(png, os.path.join(os.path.dirname(out), name + ".png")) for name, png in pictures.items()]
    for src, dst in places:
        if os.path.abspath(src) != os.path.abspath(dst):
            shutil.copy(src, dst + ".new")
    for src, dst in places:
        if os.path.abspath(src) != os.path.abspath(dst):
            os.replace(dst + ".new", dst)
    print(f"Written: {out} and its pictures", file=sys.stderr)


if __name__ == "__main__":
    main()
