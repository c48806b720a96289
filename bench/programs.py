"""Measuring the whole programs: against the tools a user would run instead and
against their floors (bench/floor.cpp, the same system calls on as many bytes with
no text work), numgen against its floor in pairs, hardening's cost, the programs
against the baseline's, their phases, the Windows programs under wine, and the
scaling table. Times in ns, memory in KiB; each returns raw figures for raw.json."""

import filecmp
import os
import random
import shutil
import subprocess

from measure import alternating, fresh, hyperfine, peak, quiet

DISKCOUNT = 131071
GENCOUNT = 10000000


def counted(folder, k):
    with open(os.path.join(folder, "count.txt"), "w") as f:
        f.write(f"{k}\n")


def generate(run, folder, k):
    """rdata.txt of k values from numgen, in folder, with count.txt saying k."""
    counted(folder, k)
    with open(os.path.join(folder, "count.txt")) as f:
        subprocess.run([os.path.join(run.bin, "numgen")], stdin=f, cwd=folder, check=True)


def runin(folder, cmd, stdin="count.txt"):
    with open(os.path.join(folder, stdin)) as f:
        subprocess.run(cmd, stdin=f, cwd=folder, check=True)


def same(a, b):
    return filecmp.cmp(a, b, shallow=False)


def tools(run):
    """orderdisk on 131071 values from numgen against LC_ALL=C sort -n and its floor,
    numgen with 10000000 against shuf -r and its floor: in rounds, each a hyperfine
    run of the three commands one after the other, so that each ratio is paired
    within a round. {"disk": [[orderdisk, sort -n, floor] a round], "gen": ...}, the
    commands of a round in the order of figures.ROUND."""
    disk, gen = os.path.join(run.scratch, "disk"), os.path.join(run.scratch, "gen")
    fresh(disk)
    fresh(gen)
    generate(run, disk, DISKCOUNT)
    runin(disk, [os.path.join(run.bin, "orderdisk")])
    subprocess.run(["sort", "-n", "rdata.txt", "-o", "out.txt"], cwd=disk, check=True, env=dict(os.environ, LC_ALL="C"))
    if not same(os.path.join(disk, "sorted.txt"), os.path.join(disk, "out.txt")):
        raise RuntimeError("orderdisk and sort -n disagree")
    # The floor's stream calls are one a batch of lines, of the lengths sorted.txt's
    # batches have.
    batch = int(subprocess.run([run.tool("floor"), "batch"], check=True, capture_output=True, text=True).stdout)
    sizes, b = [], 0
    with open(os.path.join(disk, "sorted.txt"), "rb") as f:
        for i, line in enumerate(f, 1):
            b += len(line)
            if i % batch == 0:
                sizes.append(b)
                b = 0
    if b:
        sizes.append(b)
    rounds, diskruns, genruns = (2, 5, 1) if run.quick else (5, 8, 2)
    out = {"batch": batch, "rounds": rounds, "disk": [], "gen": []}
    for r in range(1, rounds + 1):
        run.progress(f"orderdisk against sort -n and its floor, round {r} of {rounds}")
        out["disk"].append(hyperfine(run, [
            os.path.join(run.bin, "orderdisk") + " < count.txt", "LC_ALL=C sort -n rdata.txt -o out.txt",
            run.tool("floor") + " disk " + " ".join(map(str, sizes)) + " < count.txt"], 3, diskruns,
            f"disk.{r}.json", disk))
    counted(gen, GENCOUNT)
    for r in range(1, rounds + 1):
        run.progress(f"numgen against shuf -r and its floor, round {r} of {rounds}")
        out["gen"].append(hyperfine(run, [
            os.path.join(run.bin, "numgen") + " < count.txt", f"shuf -r -n {GENCOUNT} -i 0-2147483647 > shuf.txt",
            run.tool("floor") + " gen < count.txt"], 1, genruns, f"gen.{r}.json", gen))
    for f in ("rdata.txt", "shuf.txt"):
        os.remove(os.path.join(gen, f))
    return out


def genfloor(run):
    """numgen with 10000000 values and its floor by turns, since the machine's speed
    drifts over a series of runs of one program and then the other: [[numgen,
    floor] a pair]."""
    pairs = 7 if run.quick else 21
    run.progress(f"numgen against its floor, {pairs} pairs")
    gen = os.path.join(run.scratch, "gen")
    counted(gen, GENCOUNT)
    out = alternating(run, [os.path.join(run.bin, "numgen")], [run.tool("floor"), "gen"], pairs, "count.txt", gen)
    os.remove(os.path.join(gen, "rdata.txt"))
    return out


def hardening(run, unhard):
    """The programs as built against the same built with ORDER_HARDEN=OFF, in
    alternating pairs: {"orderdisk": pairs, "numgen": pairs}."""
    run.progress("hardening's cost: the programs built with and without it")
    odpairs, ngpairs = (11, 5) if run.quick else (101, 41)
    hard = os.path.join(run.scratch, "hard")
    fresh(hard)
    generate(run, hard, DISKCOUNT)
    runin(hard, [os.path.join(run.bin, "orderdisk")])
    os.rename(os.path.join(hard, "sorted.txt"), os.path.join(hard, "hardened.txt"))
    runin(hard, [os.path.join(unhard, "orderdisk")])
    if not same(os.path.join(hard, "sorted.txt"), os.path.join(hard, "hardened.txt")):
        raise RuntimeError("the hardened and the unhardened orderdisk disagree")
    out = {"orderdisk": alternating(run, [os.path.join(run.bin, "orderdisk")], [os.path.join(unhard, "orderdisk")],
                                    odpairs, "count.txt", hard)}
    counted(hard, GENCOUNT)
    out["numgen"] = alternating(run, [os.path.join(run.bin, "numgen")], [os.path.join(unhard, "numgen")], ngpairs,
                                "count.txt", hard)
    os.remove(os.path.join(hard, "rdata.txt"))
    return out


def arrangements():
    """rdata.txt in the arrangements other than numgen's: name -> its text."""
    rng = random.Random(31)
    v = [rng.randrange(2**31) for _ in range(DISKCOUNT)]
    few = [rng.randrange(16) * 134217727 for _ in range(DISKCOUNT)]
    return {"sorted": sorted(v), "reversed": sorted(v, reverse=True), "few": few}


def baseprograms(run, base):
    """orderdisk, numgen and ordercon against the baseline's, in alternating pairs, on
    the data of the rest of the report; and whether the two give the same bytes,
    for orderdisk on random, sorted, reversed and few distinct values and for
    ordercon on 31 values: {"pairs": {program: pairs}, "tables": [[what, same]]}."""
    run.progress("the programs against the baseline's")
    folder = os.path.join(run.scratch, "base")
    fresh(folder)
    tables = []
    generate(run, folder, DISKCOUNT)
    shutil.copy(os.path.join(folder, "rdata.txt"), os.path.join(folder, "random.txt"))
    data = {"random": None}
    data.update(arrangements())
    for name, values in data.items():
        if values is not None:
            with open(os.path.join(folder, "rdata.txt"), "w") as f:
                f.write("".join(f"{x}\n" for x in values))
        outs = []
        for b in (run.bin, base):
            runin(folder, [os.path.join(b, "orderdisk")])
            outs.append(open(os.path.join(folder, "sorted.txt"), "rb").read())
        tables.append([f"orderdisk, {DISKCOUNT} values, {name}", outs[0] == outs[1]])
    shutil.copy(os.path.join(folder, "random.txt"), os.path.join(folder, "rdata.txt"))
    rng = random.Random(32)
    with open(os.path.join(folder, "con.txt"), "w") as f:
        f.write("31\n" + "".join(f"{rng.randrange(-2**31, 2**31)}\n" for _ in range(31)))
    outs = [subprocess.run([os.path.join(b, "ordercon")], stdin=open(os.path.join(folder, "con.txt")),
                           check=True, capture_output=True).stdout for b in (run.bin, base)]
    tables.append(["ordercon, 31 values", outs[0] == outs[1]])
    n1, n2 = (21, 7) if run.quick else (101, 41)
    pairs = {"orderdisk": alternating(run, [os.path.join(run.bin, "orderdisk")], [os.path.join(base, "orderdisk")],
                                      n1, "count.txt", folder),
             "ordercon": alternating(run, [os.path.join(run.bin, "ordercon")], [os.path.join(base, "ordercon")],
                                     n1, "con.txt", folder)}
    counted(folder, GENCOUNT)
    pairs["numgen"] = alternating(run, [os.path.join(run.bin, "numgen")], [os.path.join(base, "numgen")], n2,
                                  "count.txt", folder)
    os.remove(os.path.join(folder, "rdata.txt"))
    return {"pairs": pairs, "tables": tables}


def marked(run, program, stdin, cwd):
    """One run of program's phases build through bench/phases.cpp: its marks."""
    with open(os.path.join(cwd, stdin)) as f:
        out = subprocess.run([run.tool("phases"), run.tool(program + "_phases")], stdin=f, cwd=cwd, check=True,
                             capture_output=True, text=True).stdout
    return {k: int(v) for k, v in (w.split("=") for w in out.split())}


def phases(run):
    """orderdisk's phases on 131071 values from numgen and numgen's on 10000000, each
    run of the marked builds split at its marks into ns: {program: [run {phase: ns}]}."""
    runs, genruns = (31, 11) if run.quick else (101, 41)
    run.progress(f"the phases of orderdisk and numgen, {runs} and {genruns} runs")
    folder = os.path.join(run.scratch, "phases")
    fresh(folder)
    generate(run, folder, DISKCOUNT)
    # The marked build gives the shipped one's bytes.
    runin(folder, [os.path.join(run.bin, "orderdisk")])
    os.rename(os.path.join(folder, "sorted.txt"), os.path.join(folder, "shipped.txt"))
    out = {"orderdisk": [], "numgen": []}
    for i in range(runs):
        m = marked(run, "orderdisk", "count.txt", folder)
        out["orderdisk"].append({
            "start": m["main"] - m["spawn"], "opens": m["opened"] - m["main"], "count": m["counted"] - m["opened"],
            "read": m["read"], "parse": m["loaded"] - m["counted"] - m["read"], "sort": m["sorted"] - m["loaded"],
            "format": m["formatted"] - m["sorted"] - m["write"], "write": m["write"],
            "close": m["closed"] - m["formatted"], "exit": m["reaped"] - m["closed"],
            "total": m["reaped"] - m["spawn"]})
        if i == 0 and not same(os.path.join(folder, "sorted.txt"), os.path.join(folder, "shipped.txt")):
            raise RuntimeError("orderdisk_phases and orderdisk disagree")
    counted(folder, GENCOUNT)
    for _ in range(genruns):
        m = marked(run, "numgen", "count.txt", folder)
        out["numgen"].append({
            "start": m["main"] - m["spawn"], "opens": m["opened"] - m["main"], "count": m["counted"] - m["opened"],
            "draws": m["draw"], "format": m["formatted"] - m["counted"] - m["draw"] - m["write"],
            "write": m["write"], "close": m["closed"] - m["formatted"], "exit": m["reaped"] - m["closed"],
            "total": m["reaped"] - m["spawn"]})
    os.remove(os.path.join(folder, "rdata.txt"))
    return out


def wine(run):
    """When mingw-w64 and wine are here: the Windows build's orderdisk.exe and
    numgen.exe on 131071 values against a program that does nothing, built by the
    same compiler, all under one wine server kept up for the whole measurement, so
    that what is compared is the programs' own time and not wine's start-up of its
    server: {"nothing", "orderdisk", "numgen": median ns}, or None."""
    if not all(shutil.which(t) for t in ("x86_64-w64-mingw32-g++", "wine", "wineserver", "wineboot")):
        return None
    run.progress("the Windows programs under wine")
    quiet(["cmake", "--preset", "windows-bench"], cwd=run.root)
    quiet(["cmake", "--build", "--preset", "windows-bench"], cwd=run.root)
    wbin = os.path.join(run.root, "build", "windows-bench", "bin")
    nothing = os.path.join(run.root, "build", "windows-bench", "bench", "nothing.exe")
    env = dict(os.environ, WINEPREFIX=os.path.join(run.build, "wineprefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")

    # The server and the prefix as the Windows tests start and stop them.
    def step(what):
        quiet(["cmake", "-DWINESERVER=" + shutil.which("wineserver"), "-DWINEBOOT=" + shutil.which("wineboot"),
               "-DSETARCH=" + shutil.which("setarch"), "-DPREFIX=" + env["WINEPREFIX"], "-DSTEP=" + what, "-P",
               os.path.join(run.root, "tests", "windows", "wine.cmake")], env=env)

    folder = os.path.join(run.scratch, "wine")
    fresh(folder)
    counted(folder, DISKCOUNT)
    # Without address space randomisation, as the Windows tests run wine
    # (tests/windows/windows.cmake says why).
    w = "setarch -R wine "
    step("start")
    try:
        with open(os.path.join(folder, "count.txt")) as f:
            subprocess.run(["setarch", "-R", "wine", os.path.join(wbin, "numgen.exe")], stdin=f, cwd=folder, env=env,
                           check=True)
        t = hyperfine(run, [w + nothing + " < count.txt", w + os.path.join(wbin, "orderdisk.exe") + " < count.txt",
                            w + os.path.join(wbin, "numgen.exe") + " < count.txt"], 3, 30, "wine.json", folder, env)
    finally:
        step("stop")
    return dict(zip(("nothing", "orderdisk", "numgen"), t))


def fiveruns(run, cmd, cwd):
    """Five runs of cmd: the median wall time and the least peak memory. Peak memory
    differs by up to some 400 KiB between runs of the same count here (pages of the
    C library mapped or not), and only ever upward from what the program itself
    needs, so the least of five is the figure: a median of three moved the spread
    of numgen's figures over the counts from 88 KiB in one run to 260 in the next."""
    got = [peak(run, cmd, "count.txt", cwd) for _ in range(5)]
    return sorted(t for t, _ in got)[2], min(k for _, k in got)


def scaling(run):
    """orderdisk and sort -n from 1000 to 131071 values, numgen and shuf -r from 10^5
    to 10^8 (10^6 in the quick form): [[program, values, ns, KiB]]."""
    run.progress("scaling: time and peak memory")
    rows = []
    disk, gen = os.path.join(run.scratch, "disk"), os.path.join(run.scratch, "gen")
    for k in (1000, 10000, 100000, DISKCOUNT):
        generate(run, disk, k)
        rows.append(["orderdisk", k, *fiveruns(run, [os.path.join(run.bin, "orderdisk")], disk)])
        rows.append(["sort -n", k, *fiveruns(run, ["env", "LC_ALL=C", "sort", "-n", "rdata.txt", "-o", "out.txt"],
                                             disk)])
    for k in (100000, 1000000) if run.quick else (100000, 1000000, 10000000, 100000000):
        counted(gen, k)
        rows.append(["numgen", k, *fiveruns(run, [os.path.join(run.bin, "numgen")], gen)])
        os.remove(os.path.join(gen, "rdata.txt"))
        rows.append(["shuf -r", k, *fiveruns(run, ["shuf", "-r", "-n", str(k), "-i", "0-2147483647", "-o", "shuf.txt"],
                                             gen)])
        os.remove(os.path.join(gen, "shuf.txt"))
    return rows
