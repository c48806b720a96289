"""The figures the tables and the targets quote, taken from the raw figures of one
run (run.py's raw.json). Each paired figure comes with the samples it is the
median of, from which the targets take its spread."""

from stats import median, ratio, worse

ARRANGEMENTS = ["random", "few", "sorted", "reversed", "nearly", "organ", "adversary_smallest", "adversary_largest"]
# The arrangements that defeat the middle pivot, whose sorts take n^2 / 2 comparisons.
ADVERSARIES = ["adversary_smallest", "adversary_largest"]
ORDERS = ["1", "2"]
# The commands of a round of the whole programs (programs.tools), in the order they
# are run: this system's program, the tool a user would run instead, the floor.
ROUND = ["program", "instead", "floor"]
# The sort benchmark's figures that are not of a kernel: NAME/ARRANGEMENT for these.
SORTERS = ("quicksort", "std::sort", "plainloop", "bound")


class Figures:
    def __init__(self, raw):
        self.raw = raw

    # --- the sort benchmarks: each link order's best run, the worse order's ---------
    def best(self, k, name, key="ns"):
        xs = [r[name][key] for r in self.raw["sorts"][k] if name in r]
        return min(xs) if xs else None

    def micro(self, name, key="ns"):
        """The worse link order's best run, since other jobs on the machine only ever
        add time, and a burst of them can take a whole run."""
        return worse(*(self.best(k, name, key) for k in ORDERS))

    def kernels(self):
        """The kernels of the core's list (core/kernels.cpp) that the sort benchmark
        ran, in the list's order: the names of its figures KERNEL/random but those of
        the other sorters (SORTERS)."""
        names = []
        for r in self.raw["sorts"]["1"]:
            for n in r:
                k, _, a = n.partition("/")
                if a == "random" and k not in SORTERS and k not in names:
                    names.append(k)
        return names

    def ms(self, name):
        t = self.micro(name)
        return None if t is None else t / 1e6

    def paired(self, a, b, rounds=None):
        """a's time over b's, paired in each process run, the median over the runs of
        each link order, the worse order's: (figure, its samples)."""
        rounds = rounds or self.raw["sorts"]
        got = []
        for k in ORDERS:
            xs = [r[a]["ns"] / r[b]["ns"] for r in rounds[k] if a in r and b in r]
            if xs:
                got.append((median(xs), xs))
        return max(got) if got else (None, [])

    def orders(self, name):
        """The worse order's best time for name over the better's. Not paired round by
        round: a burst of other jobs in one order's run of a round moves that round's
        ratio (three rounds of the quick form once gave 1.22 paired for random
        values, where the best of each order came within 1 %); the best of the
        alternating rounds in each order is what such noise, which only adds time,
        moves least."""
        a, b = self.best("1", name), self.best("2", name)
        return max(a, b) / min(a, b) if a and b else None

    def rate(self, name):
        """Comparisons per ns."""
        return ratio(self.micro(name, "comparisons"), self.micro(name))

    def scanrate(self, a):
        """quicksort's comparisons per ns over the bare scan's, from the two times
        paired in each run (the comparisons are the same in every run)."""
        t, xs = self.paired(f"bound/{a}", f"quicksort/{a}")
        q, b = self.micro(f"quicksort/{a}", "comparisons"), self.micro(f"bound/{a}", "comparisons")
        if t is None or not q or not b:
            return None, []
        return q / b * t, [q / b * x for x in xs]

    def spreadoforders(self):
        """The largest of orders over the arrangements, and as its samples the
        rounds' own worse / better for that arrangement."""
        got = [(self.orders(f"quicksort/{a}"), a) for a in ARRANGEMENTS if self.orders(f"quicksort/{a}")]
        if not got:
            return None, []
        value, a = max(got)
        n = f"quicksort/{a}"
        rounds = zip(self.raw["sorts"]["1"], self.raw["sorts"]["2"])
        return value, [max(x[n]["ns"], y[n]["ns"]) / min(x[n]["ns"], y[n]["ns"]) for x, y in rounds if n in x and n in y]

    # --- the short ranges ------------------------------------------------------------
    def shortns(self, path, arrangement, length):
        """ns a range: each order's best less its best copy of the values, the worse."""
        got = []
        for k in ORDERS:
            rounds = self.raw["short"][k]
            copy = min(r["short/copy"]["ns"] for r in rounds if "short/copy" in r)
            xs = [r[n]["ns"] for r in rounds for n in [f"short/{path}/{arrangement}/{length}"] if n in r]
            if xs:
                got.append((min(xs) - copy) / (16384 // length))
        return worse(*got)

    def shortlengths(self):
        """The lengths the benchmark has, read from its names."""
        names = {n for r in self.raw["short"]["1"] for n in r}
        return sorted({int(n.rsplit("/", 1)[1]) for n in names if n.startswith("short/plainloop/")})

    # --- the parse and the writer ----------------------------------------------------
    def parse(self, name):
        xs = [r[name]["ns"] for r in self.raw["parses"] if name in r]
        return min(xs) / 1e6 if xs else None

    def parsepaired(self, a, b):
        xs = [r[a]["ns"] / r[b]["ns"] for r in self.raw["parses"] if a in r and b in r]
        return median(xs), xs

    def perline(self, name):
        t = self.raw["formats"]["median"].get(name)
        return None if t is None else t / self.raw["tools"]["batch"]

    # --- the whole programs --------------------------------------------------------------
    def overrounds(self, task, command):
        """The median over the rounds of the command's median (a name of ROUND), in ms."""
        j = ROUND.index(command)
        return median(r[j] for r in self.raw["tools"][task]) / 1e6

    def roundratio(self, task, a, b):
        """Command a's time over command b's (names of ROUND) within each round: the
        median ratio and its samples."""
        j, k = ROUND.index(a), ROUND.index(b)
        xs = [r[j] / r[k] for r in self.raw["tools"][task]]
        return median(xs), xs

    @staticmethod
    def pairs(p):
        """A list of alternating pairs: the median of the pairs' ratios, its samples,
        and the median of each side in ms."""
        xs = [a / b for a, b in p]
        return median(xs), xs, median(a for a, _ in p) / 1e6, median(b for _, b in p) / 1e6

    def phases(self, program):
        """Each phase's median over the runs in ms, in the order of the runs' keys."""
        runs = self.raw["phases"][program]
        return {k: median(r[k] for r in runs) / 1e6 for k in runs[0]}
