#!/usr/bin/env python3
"""The documentation held to the code.

Messages: every line that a program can print on failure, found in the sources,
must stand with the same words in its program's manual page (man/PROG.1, under
DIAGNOSTICS, in its list of the kind -diag as ".It PROG: message", where REASON
and N stand as written, a -diag head being no place for macros, and the text
around names them with Ar) and in the Windows users' text
(pkg/windows.txt, a line "PROG: message"), and every message those list must be
one the code prints.

A message is the format of a call of fail, failc or failx (fail/fail.h); fail and
failc add ": REASON", failx nothing. A program prints the calls in its own folder
and those in the shared modules that its functions reach, call by call. A %s or
%ld whose argument is a parameter of the function that fails takes the values its
callers pass there, followed back to a literal (a name such as "sorted.txt") or to
a constant of the program's own (its capacity, cap); any other, such as the count
that was given, stands for a number, which the pages write as N or as an example.

Paths: every file path that CONTRIBUTING.md names in backticks must exist.

Speed: every figure of the README's section Speed must be the one that the
benchmark report (doc/benchmarks.md) gives in its list of targets, and each
"about a tenth" the nearest such fraction to the ratio it rounds.

Usage: docs_test.py SOURCE_DIR, or docs_test.py --mutants SOURCE_DIR, which makes
each change of MUTANTS in a copy of the tree and fails unless the check finds it.
"""

import itertools
import os
import re
import sys

PROGRAMS = ["ordercon", "numgen", "orderdisk"]
SHARED = ["fail", "files", "memory", "numtext", "core", "cpu"]
NUMBER = object()  # a placeholder for a number that the run gives

problems = []


def problem(text):
    problems.append(text)


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def split_args(s):
    """The arguments of a call, s being the text inside its parentheses."""
    args, depth, cur, quote = [], 0, "", None
    for i, ch in enumerate(s):
        if quote:
            cur += ch
            if ch == quote and s[i - 1] != "\\":
                quote = None
            continue
        if ch in "\"'":
            quote = ch
        elif ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        elif ch == "," and depth == 0:
            args.append(cur.strip())
            cur = ""
            continue
        cur += ch
    if cur.strip():
        args.append(cur.strip())
    return args


def calls_in(body, name):
    """The argument lists of every call of name in body."""
    out = []
    for m in re.finditer(r"\b%s\s*\(" % re.escape(name), body):
        depth, i = 1, m.end()
        while i < len(body) and depth:
            depth += {"(": 1, ")": -1}.get(body[i], 0)
            i += 1
        out.append(split_args(body[m.end() : i - 1]))
    return out


def param_name(p):
    m = re.search(r"\(\s*\*\s*(\w+)\s*\)", p)
    if m:
        return m.group(1)
    p = p.split("=")[0]
    m = re.search(r"(\w+)\s*(\[[^\]]*\])?\s*$", p)
    return m.group(1) if m else ""


HEADER = re.compile(r"^(?!(?:if|for|while|return|switch|case|else|do|namespace|struct|class|enum)\b)"
                    r"[A-Za-z_][\w:<>,\s\*&\[\]]*?\b(\w+)\s*\(")


def functions(path):
    """(name, parameter names, body) of each function defined in the file: a
    header that starts a line, and everything to the } that starts a line."""
    lines = strip_comments(open(path, encoding="utf-8").read()).split("\n")
    out, i = [], 0
    while i < len(lines):
        line = lines[i]
        m = HEADER.match(line)
        if not m or line.rstrip().endswith(";") or "=" in line.split("(")[0]:
            i += 1
            continue
        header, j = line, i
        while header.count("(") > header.count(")") and j + 1 < len(lines):
            j += 1
            header += " " + lines[j].strip()
        rest = header[m.end() - 1 :]
        # A declaration, or a call at the top level: no body follows.
        nxt = lines[j + 1].strip() if j + 1 < len(lines) else ""
        if header.rstrip().endswith(";") or ("{" not in rest and not nxt.startswith("{")):
            i = j + 1
            continue
        k = j
        if not header.rstrip().endswith("}"):
            while k + 1 < len(lines) and not lines[k].startswith("}"):
                k += 1
        depth, pend = 0, None
        for idx, ch in enumerate(rest):
            depth += {"(": 1, ")": -1}.get(ch, 0)
            if depth == 0:
                pend = idx
                break
        params = [param_name(p) for p in split_args(rest[1:pend])] if pend else []
        # The body alone, from the brace after the parameters.
        full = "\n".join([rest[pend + 1 :] if pend else rest] + lines[j + 1 : k + 1])
        out.append((m.group(1), params, full[full.find("{") :]))
        i = k + 1
    return out


def sources(src, folder):
    d = os.path.join(src, folder)
    return sorted(os.path.join(d, f) for f in os.listdir(d) if f.endswith((".cpp", ".h")))


def literal(arg):
    m = re.fullmatch(r'"((?:[^"\\]|\\.)*)"', arg.strip())
    return m.group(1) if m else None


def constant(files, name):
    for f in files:
        m = re.search(r"\bconst\s+\w+\s+%s\s*=\s*(-?\d+)\s*;" % re.escape(name), open(f, encoding="utf-8").read())
        if m:
            return m.group(1)
    return None


def code_messages(src, prog):
    """The set of (text or pattern parts, reason) that prog can print."""
    own = sources(src, prog)
    defs = {}  # name -> [(params, body, file)]
    for folder in [prog] + SHARED:
        for f in sources(src, folder):
            for name, params, body in functions(f):
                defs.setdefault(name, []).append((params, body, f))
    # The functions the program reaches from those of its own folder.
    reached = set()
    todo = [n for n, entries in defs.items() if any(f in own for _, _, f in entries)]
    while todo:
        n = todo.pop()
        if n in reached:
            continue
        reached.add(n)
        for _, body, _ in defs[n]:
            for callee in re.findall(r"\b(\w+)\s*\(", body):
                if callee in defs and callee not in reached:
                    todo.append(callee)

    def values(fn, index, seen):
        """What the callers of fn reached by the program pass as its argument index."""
        out = set()
        for caller in reached:
            for params, body, f in defs[caller]:
                for args in calls_in(body, fn):
                    if index < len(args):
                        out |= resolve(args[index], caller, params, f, seen)
        return out or {NUMBER}

    def resolve(arg, fn, params, f, seen):
        arg = re.sub(r"^\w+\((.*)\)$", r"\1", arg.strip())  # a cast such as long(cap)
        if literal(arg) is not None:
            return {literal(arg)}
        if re.fullmatch(r"-?\d+", arg):
            return {arg}
        if arg in params and (fn, arg) not in seen:
            return values(fn, params.index(arg), seen | {(fn, arg)})
        if re.fullmatch(r"\w+", arg) and f in own and constant(own, arg):
            return {constant(own, arg)}
        return {NUMBER}

    found = set()
    for fn in reached - {"fail", "failc", "failx"}:
        for params, body, f in defs[fn]:
            for kind in ("fail", "failc", "failx"):
                for args in calls_in(body, kind):
                    rest = args[1:] if kind == "failc" else args
                    fmt = literal(rest[0]) if rest else None
                    if fmt is None:
                        problem("%s: a call of %s in %s without a literal format: %s" % (prog, kind, fn, args))
                        continue
                    holes = re.findall(r"%l?[sd]", fmt)
                    pieces = re.split(r"%l?[sd]", fmt)
                    options = [sorted(resolve(a, fn, params, f, frozenset()), key=str) for a in rest[1 : 1 + len(holes)]]
                    for combo in itertools.product(*options):
                        parts = [pieces[0]]
                        for v, piece in zip(combo, pieces[1:]):
                            parts += [v, piece]
                        found.add((tuple(parts), kind != "failx", os.path.relpath(f, src)))
    return found


def pattern(parts):
    return "".join(r"(?:N|[0-9]+)" if p is NUMBER else re.escape(p) for p in parts)


def listed_in_page(path, prog):
    text = open(path, encoding="utf-8").read()
    m = re.search(r"^\.Sh DIAGNOSTICS\n(.*?)(?=^\.Sh |\Z)", text, flags=re.S | re.M)
    if not m:
        problem("%s has no section DIAGNOSTICS" % path)
        return []
    for line in re.findall(r"^\.It (?:Sy )?(.*)$", text[: m.start()] + text[m.end() :], flags=re.M):
        if re.match(r"(%s): " % "|".join(PROGRAMS), line):
            problem("%s: a message outside DIAGNOSTICS: %s" % (path, line))
    section = m.group(1)
    path = os.path.join("man", os.path.basename(path))
    lists = re.findall(r"^\.Bl (.*)$", section, flags=re.M)
    if lists != ["-diag"]:
        problem("%s: DIAGNOSTICS holds the lists %s, not one .Bl -diag" % (path, lists))
    for line in section.split("\n"):
        if line.startswith(".It Sy "):
            problem("%s: a -diag head takes no macro, and shows in bold by itself: %s" % (path, line))
        elif not line.startswith((".It ", ".Ar ")) and re.search(r"\b(REASON|N)\b", line):
            problem("%s: REASON and N in the text of DIAGNOSTICS stand as .Ar: %s" % (path, line))
    return re.findall(r"^\.It (.*)$", section, flags=re.M)


def listed_in_windows(path):
    return [l for l in open(path, encoding="utf-8").read().split("\n") if re.match(r"(%s): " % "|".join(PROGRAMS), l)]


def compare(prog, code, listed, where):
    mine = [l for l in listed if l.startswith(prog + ": ")]
    for l in listed:
        if not re.match(r"(%s): " % "|".join(PROGRAMS), l):
            problem("%s lists a line that names no program: %s" % (where, l))
    used = set()
    for parts, reason, f in sorted(code, key=lambda c: str(c)):
        re_ = re.compile(re.escape(prog + ": ") + pattern(parts) + (re.escape(": REASON") if reason else ""))
        hits = [l for l in mine if re_.fullmatch(l)]
        text = prog + ": " + "".join("N" if p is NUMBER else p for p in parts) + (": REASON" if reason else "")
        if not hits:
            problem('%s does not list "%s" (%s)' % (where, text, f))
        used.update(hits)
    for l in mine:
        if l not in used:
            problem('%s lists "%s", which %s does not print' % (where, l, prog))


def windows_never(src, code):
    """Messages that Windows never gives: the stand-in for a closed standard stream,
    since standins there always has one, and a failed lock, since Windows holds
    files by share modes, not locks (files/winio.cpp). Checked, so that each
    exception goes when the code changes."""
    never = ("cannot open a stand-in for a closed standard stream", "cannot lock ")
    winio = os.path.join(src, "files", "winio.cpp")
    for name, _, body in functions(winio):
        if name == "standins" and re.findall(r"\breturn\b\s*([^;]*);", body) != ["true"]:
            problem("files/winio.cpp: standins may fail on Windows, yet pkg/windows.txt is let off its message")
    if "refusal::unlockable" in open(winio, encoding="utf-8").read():
        problem("files/winio.cpp: a lock may fail on Windows, yet pkg/windows.txt is let off its message")
    text = lambda c: "".join(p for p in c[0] if isinstance(p, str))
    return {c for c in code if not text(c).startswith(never)}


def check_paths(src):
    path = os.path.join(src, "CONTRIBUTING.md")
    text = open(path, encoding="utf-8").read()
    text = re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)  # commands, not names
    n = 0
    for tok in re.findall(r"`([^`\s]+)`", text):
        tok = tok.rstrip(",.:;")
        if "/" not in tok or tok.startswith(("/", "build/", "-", "$", "Testing/")) or "..." in tok:
            continue
        if not re.fullmatch(r"[\w.*+-]+(/[\w.*+-]+)*/?", tok) or tok.endswith(".*"):
            continue
        # A path of the tree: it begins with a top-level name, or it names a file
        # by its kind (a test's name, such as native.Cases/Table.Row/Name, is none).
        if not os.path.exists(os.path.join(src, tok.split("/")[0])) and not re.search(
            r"\.(cpp|h|cmake|py|md|txt|json|sh|1)$", tok
        ):
            continue
        n += 1
        if not os.path.exists(os.path.join(src, tok)):
            problem("CONTRIBUTING.md names %s, which does not exist" % tok)
    if n < 10:
        problem("CONTRIBUTING.md: only %d paths found; is the check still reading it?" % n)
    return n


FRACTIONS = {"half": 2, "third": 3, "quarter": 4, "fifth": 5, "sixth": 6, "seventh": 7, "eighth": 8,
             "ninth": 9, "tenth": 10, "eleventh": 11, "twelfth": 12}


def check_speed(src):
    """The README's speed figures against the report's targets: each "NAME: FIGURE"
    of a line "- met: NAME: FIGURE (...)" of doc/benchmarks.md that the README
    cites as "FIGURE of the time" or "FIGURE MiB", in the order of the README's
    figures, and each "about a FRACTION" after a ratio the one nearest to it."""
    readme = open(os.path.join(src, "README.md"), encoding="utf-8").read()
    m = re.search(r"^## Speed\n(.*?)(?=^## |\Z)", readme, flags=re.S | re.M)
    if not m:
        problem("README.md has no section Speed")
        return 0
    speed = " ".join(m.group(1).split())
    report = open(os.path.join(src, "doc", "benchmarks.md"), encoding="utf-8").read()
    met = dict(re.findall(r"^- (?:met|MISSED): (.+?): ([0-9.]+) \(", report, flags=re.M))
    # The README's figures, each with the target of the report that it is.
    wanted = [
        ("orderdisk / sort -n, 131071 values", r"`orderdisk` sorts 131071 values in ([0-9.]+) of the time"),
        ("orderdisk peak memory, MiB", r"at most ([0-9.]+) MiB of memory"),
        ("numgen / shuf, 10000000 values", r"`numgen` writes ten million values in ([0-9.]+) of the time"),
    ]
    n = 0
    for name, pattern in wanted:
        got = re.search(pattern, speed)
        if not got:
            problem('README.md\'s Speed gives no figure for "%s" (%s)' % (name, pattern))
            continue
        if name not in met:
            problem('doc/benchmarks.md has no target "%s", which README.md cites' % name)
            continue
        n += 1
        if got.group(1) != met[name]:
            problem('README.md gives %s for "%s", doc/benchmarks.md %s' % (got.group(1), name, met[name]))
        about = re.match(r" of [^(]*\(about an? (\w+)\)", speed[got.end() :])
        if name.endswith("MiB"):
            continue
        if not about or about.group(1) not in FRACTIONS:
            problem('README.md: the ratio %s for "%s" is not followed by "(about a FRACTION)"' % (got.group(1), name))
        elif FRACTIONS[about.group(1)] != round(1 / float(met[name])):
            problem('README.md calls %s for "%s" about a %s; it is nearer 1/%d' % (
                met[name], name, about.group(1), round(1 / float(met[name]))))
    return n


def check(src):
    """The problems found in the tree src."""
    del problems[:]
    windows = listed_in_windows(os.path.join(src, "pkg", "windows.txt"))
    total = 0
    for prog in PROGRAMS:
        code = code_messages(src, prog)
        if len(code) < 4:
            problem("%s: only %d messages found in the code; is the check still reading it?" % (prog, len(code)))
        total += len(code)
        page = os.path.join("man", prog + ".1")
        compare(prog, code, listed_in_page(os.path.join(src, page), prog), page)
        compare(prog, windows_never(src, code), windows, "pkg/windows.txt")
    paths = check_paths(src)
    check_speed(src)
    return list(problems), total, paths


# Each change below, made to a copy of the tree, must be found: a message added to
# the code alone, a message listed by a page or by the Windows text alone, a path
# of CONTRIBUTING.md that does not exist, and a message of a shared module changed.
MUTANTS = [
    ("orderdisk/orderdisk.cpp", '\tquicksort(1, n);', '\tif (n == 7)\n\t\tfailx("seven is too many");\n\tquicksort(1, n);',
     "seven is too many"),
    ("man/numgen.1", ".It numgen: error writing rdata.txt: REASON",
     ".It numgen: rdata.txt is gone\nGone.\n.It numgen: error writing rdata.txt: REASON", "rdata.txt is gone"),
    ("man/ordercon.1", ".Bl -diag", ".Bl -tag -width Ds", "-tag"),
    ("man/orderdisk.1", ".Ar N\nis above 131071.", "N is above 131071.", "stand as .Ar"),
    # A benchmark figure that changed, which the README would no longer give.
    ("doc/benchmarks.md", "- met: numgen / shuf, 10000000 values: 0.115",
     "- met: numgen / shuf, 10000000 values: 0.167", "numgen / shuf"),
    ("README.md", "(about a tenth)", "(about a sixth)", "about a sixth"),
    ("pkg/windows.txt", "orderdisk: error reading rdata.txt: REASON",
     "orderdisk: rdata.txt is gone\norderdisk: error reading rdata.txt: REASON", "rdata.txt is gone"),
    ("CONTRIBUTING.md", "`files/streams.cpp`", "`files/stream.cpp`", "files/stream.cpp"),
    # A message of a shared module, made from the name that main hands over.
    ("files/refused.cpp", '"%s is in use by another run"', '"%s is in use by one more run"',
     "in use by one more run"),
]


def mutants(src):
    import shutil
    import tempfile

    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for path, old, new, word in MUTANTS:
            tree = os.path.join(tmp, "tree")
            shutil.rmtree(tree, ignore_errors=True)
            shutil.copytree(src, tree, ignore=shutil.ignore_patterns(".git", "build*", "corpus"))
            f = os.path.join(tree, path)
            text = open(f, encoding="utf-8").read()
            if old not in text:
                print("%s no longer holds %r: change the mutant" % (path, old), file=sys.stderr)
                failed += 1
                continue
            open(f, "w", encoding="utf-8").write(text.replace(old, new, 1))
            found = [p for p in check(tree)[0] if word in p]
            if not found:
                print("the check does not see %s in %s" % (word, path), file=sys.stderr)
                failed += 1
            else:
                print("%s: %s" % (path, found[0]))
    return 1 if failed else 0


def main():
    args = sys.argv[1:]
    if args and args[0] == "--mutants":
        return mutants(args[1])
    src = args[0] if args else os.path.join(os.path.dirname(__file__), "..")
    found, total, paths = check(src)
    if found:
        for p in found:
            print(p, file=sys.stderr)
        return 1
    print("%d messages of the code, each in its page and in pkg/windows.txt; %d paths of CONTRIBUTING.md" % (total, paths))
    return 0


if __name__ == "__main__":
    sys.exit(main())
