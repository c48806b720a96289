"""The pictures, by gnuplot: the scaling table's times log-log, and the phases of
orderdisk and numgen as bars."""

import subprocess

from figures import Figures
from report import PHASES


def scaling(raw, dat, png, title):
    """The times against the count, one line a program. dat holds one data set per
    program (values, seconds, KiB), apart by two blank lines as gnuplot's index
    counts them."""
    programs = ["orderdisk", "sort -n", "numgen", "shuf -r"]
    with open(dat, "w") as f:
        f.write("\n\n".join("".join(f"{k} {t / 1e9:.4f} {m}\n" for p, k, t, m in raw["scaling"] if p == q)
                            for q in programs))
    gnuplot(f"""set terminal pngcairo size 800,560 font "sans,11"
set output "{png}"
set title "Wall time against count, median of five runs ({title})" noenhanced
set logscale xy
set format x "10^{{%L}}"
set format y "10^{{%L}}"
set xlabel "values"
set ylabel "wall time (s)"
set grid
set key top left
set style line 1 lc rgb "#1f5fbf" lw 2 pt 7
set style line 2 lc rgb "#1f5fbf" lw 2 pt 6 dt 2
set style line 3 lc rgb "#c0392b" lw 2 pt 5
set style line 4 lc rgb "#c0392b" lw 2 pt 4 dt 2
plot "{dat}" index 0 using 1:2 with linespoints ls 1 title "orderdisk", \\
	"{dat}" index 1 using 1:2 with linespoints ls 2 title "LC_ALL=C sort -n" noenhanced, \\
	"{dat}" index 2 using 1:2 with linespoints ls 3 title "numgen", \\
	"{dat}" index 3 using 1:2 with linespoints ls 4 title "shuf -r" noenhanced
""")


def phases(raw, dat, png, title):
    """Each program's phases as bars, the median ms of each, side by side."""
    f = Figures(raw)
    with open(dat, "w") as out:
        out.write("\n\n".join("".join(f'"{n}" {f.phases(p)[n]:.4f}\n' for n in names) for p, names in PHASES.items()))
    gnuplot(f"""set terminal pngcairo size 900,420 font "sans,11"
set output "{png}"
set multiplot layout 1,2 title "The phases of a run, median ms ({title})" noenhanced
set style fill solid 0.8 border -1
set boxwidth 0.7
set grid ytics
set ylabel "ms"
set xtics rotate by -45
set yrange [0:*]
set title "orderdisk, 131071 values"
plot "{dat}" index 0 using 0:2:xtic(1) with boxes lc rgb "#1f5fbf" notitle
set title "numgen, 10^7 values"
plot "{dat}" index 1 using 0:2:xtic(1) with boxes lc rgb "#c0392b" notitle
unset multiplot
""")


def gnuplot(script):
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
