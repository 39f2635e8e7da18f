#!/usr/bin/env python3
"""The report of scripts/perf.sh, made from the tables a run saved.

    scripts/perf_report.py TABLES OUT [COMMAND]

TABLES is the folder the run left its tables in (build/perf), each a file
of tab-separated rows, one measurement a row:

    perf-results.tsv   N  case  program  repetition  seconds  peak-RSS-KiB  cpu-seconds
                       (case: listonly, change, ok; program: keymend,
                       baseline, journal, limit)
    perf-sizes.tsv     N  repetition  program  catalog-bytes-before  after
                       labels-changed  journal-entries  journal-pages-bytes
                       journal-row-bytes  (the change case)
    perf-syscalls.tsv  N  system-call  calls  (KEYMEND, LISTONLY, strace -c)
    match-bench.json   Google Benchmark's JSON of bench/string_match_bench

It writes the tables, the goals and their verdicts between the markers
"<!-- measured: written by scripts/perf.sh -->" and "<!-- end of measured -->"
of OUT (the notes around them are kept), the plot beside OUT as
performance.svg, and prints the goals. COMMAND is the command line the
report names as the one that measured; the date is the results table's.
Run it again on saved tables to remake the report without measuring.
"""
import datetime
import json
import math
import os
import statistics
import sys

if len(sys.argv) not in (3, 4):
    sys.exit("usage: perf_report.py TABLES OUT [COMMAND]")
tables, out = sys.argv[1], sys.argv[2]
command = sys.argv[3] if len(sys.argv) == 4 else "scripts/perf.sh"
results = os.path.join(tables, "perf-results.tsv")
sizes_tsv = os.path.join(tables, "perf-sizes.tsv")
syscalls_tsv = os.path.join(tables, "perf-syscalls.tsv")
match_json = os.path.join(tables, "match-bench.json")
measured_on = datetime.date.fromtimestamp(os.path.getmtime(results)).isoformat()
rows = {}
for line in open(results):
    n, case, program, rep, seconds, rss, cpu = line.split()
    rows.setdefault((int(n), case, program), []).append((float(seconds), int(rss), float(cpu)))
sizes = sorted({k[0] for k in rows})
cases = ["listonly", "change", "ok"]
case_text = {"listonly": "LISTONLY", "change": "every head file changes", "ok": "nothing to change"}

def has(n, case, program="keymend"):
    return (n, case, program) in rows

def med(n, case, program, what):
    values = [v["tmc".index(what)] for v in rows[(n, case, program)]]
    return statistics.median(values)

lines = []
lines.append("Measured %s on this machine (%d cores, %s) with `%s`; medians of %d runs."
             % (measured_on, os.cpu_count(), os.uname().release, command,
                len(rows[(sizes[0], "ok", "keymend")])))
lines.append("")
lines.append("| N | case | KEYMEND s | limit s | KEYMEND / limit | baseline s | KEYMEND / baseline "
             "| baseline+journal s "
             "| baseline+journal / baseline | KEYMEND / baseline+journal "
             "| KEYMEND µs/file | baseline µs/file "
             "| KEYMEND peak RSS MiB | baseline peak RSS MiB | KEYMEND cpu s | baseline cpu s "
             "| baseline+journal cpu s |")
lines.append("|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
for n in sizes:
    for case in cases:
        if not has(n, case):
            continue
        k, b = med(n, case, "keymend", "t"), med(n, case, "baseline", "t")
        j = med(n, case, "journal", "t")
        kr, br = med(n, case, "keymend", "m") / 1024, med(n, case, "baseline", "m") / 1024
        kc, bc = med(n, case, "keymend", "c"), med(n, case, "baseline", "c")
        jc = med(n, case, "journal", "c")
        if (n, case, "limit") in rows:
            lim = med(n, case, "limit", "t")
            limit_cells = "%.3f | %.2f" % (lim, k / lim)
        else:
            limit_cells = "– | –"
        lines.append("| %s | %s | %.3f | %s | %.3f | %.2f | %.3f | %.2f | %.2f | %.2f | %.2f "
                     "| %.1f | %.1f | %.3f | %.3f | %.3f |"
                     % (f"{n:,}", case_text[case], k, limit_cells, b, k / b, j, j / b, k / j,
                        1e6 * k / n, 1e6 * b / n, kr, br, kc, bc, jc))
lines.append("")
lines.append("*limit*: the single statement `SELECT volume, subvolume, fileid, file_type, altlist "
             "FROM files WHERE volume GLOB '$V*' ORDER BY volume, subvolume, fileid;` in the "
             "`sqlite3` shell, output to `/dev/null`, on KEYMEND's copy of the node right after "
             "KEYMEND's run (the change case has none: it is bound by its syncs). In the two "
             "cases that only read, every program is measured writing to `/dev/null` too; the "
             "change case writes its report to a file.")
unchanged = [n for n in sizes if not has(n, "change")]
if unchanged:
    lines.append("")
    lines.append("At %s files the change case is not run (it would commit a transaction per head "
                 "file, per program and run), and *nothing to change* runs on a second node, "
                 "made already repaired (`make_node --old '$NEW.KEYS'`)."
                 % " and ".join(f"{n:,}" for n in unchanged))
lines.append("")

# System calls of KEYMEND's LISTONLY run, per file.
calls = {}
for line in open(syscalls_tsv):
    n, name, count = line.split()
    calls.setdefault(int(n), {})[name] = int(count)
for n, by_name in sorted(calls.items()):
    lines.append("System calls of KEYMEND in LISTONLY at %s files (`strace -c`), the ten most "
                 "frequent:" % f"{n:,}")
    lines.append("")
    lines.append("| system call | calls | per file |")
    lines.append("|---|---:|---:|")
    for name, count in sorted(by_name.items(), key=lambda kv: -kv[1])[:10]:
        lines.append("| `%s` | %s | %.3f |" % (name, f"{count:,}", count / n))
    total = sum(by_name.values())
    lines.append("| all | %s | %.3f |" % (f"{total:,}", total / n))
    lines.append("")

# The journal's growth: the catalog before and after the change case.
growth = {}
for line in open(sizes_tsv):
    f = line.split()
    n, program = int(f[0]), f[2]
    before, after, changes, entries = (int(x) for x in f[3:7])
    # dbstat's sums are empty when the tables hold no row at all.
    pages, payload = (int(x) if x.isdigit() else 0 for x in (f[7:9] + ["", ""])[:2])
    growth.setdefault((n, program), []).append(
        (after - before, changes, entries, pages, payload))
program_text = {"keymend": "KEYMEND", "baseline": "baseline", "journal": "baseline+journal"}
lines.append("The catalog's growth in the change case (every head file changes once): its size "
             "(pages × page size) after the run less its size before, per label changed; and "
             "the pages and row bytes of the journal's tables (`runs`, `journal`, from "
             "`dbstat`) per entry. Medians of the runs.")
lines.append("")
lines.append("| N | program | labels changed | journal entries | catalog growth MiB "
             "| growth bytes per change | journal pages bytes per entry "
             "| journal row bytes per entry |")
lines.append("|---:|---|---:|---:|---:|---:|---:|---:|")
for n in sizes:
    for program in ("keymend", "baseline", "journal"):
        g = growth.get((n, program))
        if not g:
            continue
        grown, changes, entries, pages, payload = (statistics.median(x[i] for x in g)
                                                   for i in range(5))
        per_entry = lambda v: "%.1f" % (v / entries) if entries else "–"
        lines.append("| %s | %s | %s | %s | %.2f | %s | %s | %s |"
                     % (f"{n:,}", program_text[program], f"{int(changes):,}",
                        f"{int(entries):,}", grown / 2**20,
                        "%.1f" % (grown / changes) if changes else "–", per_entry(pages),
                        per_entry(payload)))
lines.append("")

# nskfile's commands that read every head file, beside KEYMEND's dry run
# over the same files; and KEYMEND without the index of who names a file.
if any(k[2] == "check" for k in rows):
    lines.append("nskfile's commands over every head file, beside KEYMEND's LISTONLY on the same "
                 "copy of the node, output to `/dev/null`: `check '$V*.*.*'` (every name dangles "
                 "on this node, so every name gets its lookups and a line) and `remap '$V*.*.*' "
                 "--map '$OLD.KEYS.*=$NEW.KEYS.*' --listonly`.")
    lines.append("")
    lines.append("| N | LISTONLY s | check s | check / LISTONLY | remap --listonly s "
                 "| remap / LISTONLY | LISTONLY peak RSS MiB | check peak RSS MiB "
                 "| remap peak RSS MiB |")
    lines.append("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for n in sizes:
        if (n, "listonly", "check") not in rows:
            continue
        k = med(n, "listonly", "keymend", "t")
        c, r = med(n, "listonly", "check", "t"), med(n, "listonly", "remap", "t")
        lines.append("| %s | %.3f | %.3f | %.2f | %.3f | %.2f | %.1f | %.1f | %.1f |"
                     % (f"{n:,}", k, c, c / k, r, r / k,
                        med(n, "listonly", "keymend", "m") / 1024,
                        med(n, "listonly", "check", "m") / 1024,
                        med(n, "listonly", "remap", "m") / 1024))
    lines.append("")
if any(k[2] == "noindex" for k in rows):
    lines.append("The change case with and without the index of who names a file (kept in each "
                 "label write's own transaction): KEYMEND as built, and the same KEYMEND built "
                 "without that index (`bench/keymend_without_referrers`), each on its own copy.")
    lines.append("")
    lines.append("| N | KEYMEND s | without the index s | ratio |")
    lines.append("|---:|---:|---:|---:|")
    for n in sizes:
        if (n, "change", "noindex") not in rows:
            continue
        k, x = med(n, "change", "keymend", "t"), med(n, "change", "noindex", "t")
        lines.append("| %s | %.3f | %.3f | %.2f |" % (f"{n:,}", k, x, k / x))
    lines.append("")

goals = []
def goal(text, value, limit, ok):
    goals.append("| %s | %s | %s | %s |" % (text, value, limit, "met" if ok else "**not met**"))

def short(n):
    """1M, 100k: a size as the goals name it."""
    return "%dM" % (n // 1000000) if n % 1000000 == 0 else "%dk" % (n // 1000)

largest = sizes[-1]
# The read path within twice the single statement, from a million files up
# (and at the largest size measured, whatever it is).
for n in sizes:
    if n < 1000000 and n != largest:
        continue
    for case in ("listonly", "ok"):
        if (n, case, "limit") in rows:
            r = med(n, case, "keymend", "t") / med(n, case, "limit", "t")
            goal("KEYMEND / limit at %s, %s" % (f"{n:,}", case_text[case]), "%.2f" % r, "≤ 2",
                 r <= 2)
for n in sizes:
    if n < 100000 or not has(n, "change"):
        continue
    r = med(n, "change", "keymend", "t") / med(n, "change", "baseline", "t")
    goal("KEYMEND / baseline at %s, every head file changes" % f"{n:,}", "%.2f" % r, "≤ 1.15",
         r <= 1.15)
if 100000 in sizes:
    for case in ("listonly", "ok"):
        r = med(100000, case, "keymend", "t") / med(100000, case, "baseline", "t")
        goal("KEYMEND / baseline at 100,000, %s" % case_text[case], "%.2f" % r, "≤ 1.5", r <= 1.5)
    # The journal's cost in this storage; only the change case writes it.
    for case in cases:
        r = med(100000, case, "journal", "t") / med(100000, case, "baseline", "t")
        limit = "≤ 1.10" if case == "change" else "(nothing written)"
        goal("baseline+journal / baseline at 100,000, %s" % case_text[case], "%.2f" % r, limit,
             r <= 1.10 or case != "change")
for big, small in ((1000000, 100000), (10000000, 1000000)):
    if big not in sizes or small not in sizes:
        continue
    for program in ("keymend", "baseline"):
        for case in cases:
            if not has(big, case) or not has(small, case):
                continue
            r = med(big, case, program, "t") / med(small, case, program, "t")
            c = med(big, case, program, "c") / med(small, case, program, "c")
            goal("t(%s) / t(%s), %s, %s" % (short(big), short(small),
                                            "KEYMEND" if program == "keymend" else "baseline",
                                            case_text[case]),
                 "%.2f (cpu %.2f)" % (r, c), "≤ 11" if program == "keymend" else "(for comparison)",
                 r <= 11 or program != "keymend")
for big, small in ((1000000, 100000), (80000, 16000), (1000000, 10000), (10000000, 1000000)):
    if big in sizes and small in sizes:
        for case in cases:
            if not has(big, case) or not has(small, case):
                continue
            r = med(big, case, "keymend", "m") / med(small, case, "keymend", "m")
            goal("KEYMEND peak RSS(%s) / RSS(%s), %s" % (f"{big:,}", f"{small:,}",
                                                         case_text[case]),
                 "%.3f" % r, "≤ 1.1", r <= 1.1)

for n in sizes:
    if n < 100000 or (n, "change", "noindex") not in rows:
        continue
    r = med(n, "change", "keymend", "t") / med(n, "change", "noindex", "t")
    goal("KEYMEND / KEYMEND without the index at %s, every head file changes" % f"{n:,}",
         "%.2f" % r, "≤ 1.15", r <= 1.15)
for program in ("check", "remap"):
    for n in sizes:
        if n >= 1000000 and has(n, "listonly", program):
            r = med(n, "listonly", program, "t") / med(n, "listonly", "keymend", "t")
            goal("%s / KEYMEND's LISTONLY at %s" % (program, f"{n:,}"), "%.2f" % r, "≤ 2", r <= 2)
    for big, small in ((1000000, 100000), (10000000, 1000000)):
        if has(big, "listonly", program) and has(small, "listonly", program):
            if big == 10000000:
                r = med(big, "listonly", program, "t") / med(small, "listonly", program, "t")
                goal("t(%s) / t(%s), %s" % (short(big), short(small), program), "%.2f" % r,
                     "≤ 11", r <= 11)
            r = med(big, "listonly", program, "m") / med(small, "listonly", program, "m")
            goal("%s peak RSS(%s) / RSS(%s)" % (program, f"{big:,}", f"{small:,}"),
                 "%.3f" % r, "≤ 1.1", r <= 1.1)
bench = {b["name"]: b["cpu_time"] for b in json.load(open(match_json))["benchmarks"]}
for group in ("Typical", "Adversarial"):
    base = bench["BM_%s_fnmatch" % group]
    for fn in ("STRINGMATCH", "STRINGMATCHX"):
        r = bench["BM_%s_%s" % (group, fn)] / base
        goal("%s / fnmatch, %s patterns" % (fn, group.lower()), "%.2f" % r, "≤ 2", r <= 2)

lines.append("| goal | measured | limit | |")
lines.append("|---|---:|---:|---|")
lines.extend(goals)
lines.append("")
lines.append("![time and peak RSS against N](performance.svg)")
measured = "\n".join(lines)

# The plot: time (log-log) and peak RSS against N, both programs, every case.
W, H, M = 900, 380, 60
colors = {"listonly": "#1b6ca8", "change": "#c0392b", "ok": "#27864a"}
def panel(x0, title, what, log_y):
    values = [med(n, c, p, what) / (1 if what == "t" else 1024)
              for n in sizes for c in cases for p in ("keymend", "baseline") if has(n, c, p)]
    lo, hi = min(values), max(values)
    if log_y:
        lo, hi = math.log10(lo) - 0.1, math.log10(hi) + 0.1
    else:
        lo, hi = 0, hi * 1.15
    lx = [math.log10(n) for n in sizes]
    xlo, xhi = min(lx) - 0.2, max(lx) + 0.2
    pw, ph = W / 2 - M - 20, H - 2 * M
    def px(n): return x0 + M + (math.log10(n) - xlo) / (xhi - xlo) * pw
    def py(v):
        v = math.log10(v) if log_y else v
        return M + ph - (v - lo) / (hi - lo) * ph
    s = ['<rect x="%d" y="%d" width="%d" height="%d" fill="none" stroke="#888"/>'
         % (x0 + M, M, pw, ph),
         '<text x="%d" y="%d" font-size="14" text-anchor="middle">%s</text>'
         % (x0 + M + pw / 2, M - 12, title)]
    for n in sizes:
        s.append('<text x="%.1f" y="%d" font-size="11" text-anchor="middle">%s</text>'
                 % (px(n), M + ph + 16, f"{n:,}"))
    ticks = []
    if log_y:
        e = math.floor(lo)
        while e <= hi:
            for m in (1, 2, 5):
                v = m * 10 ** e
                if lo <= math.log10(v) <= hi: ticks.append(v)
            e += 1
    else:
        step = max(1, round(hi / 5))
        ticks = [i * step for i in range(int(hi / step) + 1)]
    for v in ticks:
        s.append('<line x1="%d" x2="%d" y1="%.1f" y2="%.1f" stroke="#eee"/>'
                 % (x0 + M, x0 + M + pw, py(v), py(v)))
        s.append('<text x="%d" y="%.1f" font-size="11" text-anchor="end">%g</text>'
                 % (x0 + M - 4, py(v) + 4, v))
    for c in cases:
        for p in ("keymend", "baseline"):
            measured = [n for n in sizes if has(n, c, p)]
            pts = " ".join("%.1f,%.1f" % (px(n), py(med(n, c, p, what) /
                                                     (1 if what == "t" else 1024)))
                           for n in measured)
            dash = "" if p == "keymend" else ' stroke-dasharray="6,4"'
            s.append('<polyline points="%s" fill="none" stroke="%s" stroke-width="2"%s/>'
                     % (pts, colors[c], dash))
            for n in measured:
                v = med(n, c, p, what) / (1 if what == "t" else 1024)
                s.append('<circle cx="%.1f" cy="%.1f" r="3" fill="%s"/>' % (px(n), py(v), colors[c]))
    s.append('<text x="%d" y="%d" font-size="12" text-anchor="middle">N (files)</text>'
             % (x0 + M + pw / 2, H - 18))
    return s

svg = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif">'
       % (W, H + 50), '<rect width="100%" height="100%" fill="white"/>']
svg += panel(0, "wall time, s (log scale)", "t", True)
svg += panel(W // 2, "peak RSS, MiB", "m", False)
# The legend: one row per program, one column per case.
for row, p in enumerate(("keymend", "baseline")):
    y = H + 10 + 20 * row
    for col, c in enumerate(cases):
        x = M + 270 * col
        dash = "" if p == "keymend" else ' stroke-dasharray="6,4"'
        svg.append('<line x1="%d" x2="%d" y1="%d" y2="%d" stroke="%s" stroke-width="2"%s/>'
                   % (x, x + 24, y, y, colors[c], dash))
        svg.append('<text x="%d" y="%d" font-size="11">%s, %s</text>'
                   % (x + 30, y + 4, "KEYMEND" if p == "keymend" else "baseline", case_text[c]))
svg.append("</svg>")
open(os.path.join(os.path.dirname(out) or ".", "performance.svg"), "w").write("\n".join(svg) + "\n")

begin, end = "<!-- measured: written by scripts/perf.sh -->", "<!-- end of measured -->"
text = open(out).read() if os.path.exists(out) else "# Performance at scale\n\n%s\n%s\n" % (begin, end)
if begin not in text or end not in text:
    text += "\n%s\n%s\n" % (begin, end)
head, rest = text.split(begin, 1)
_, tail = rest.split(end, 1)
open(out, "w").write(head + begin + "\n" + measured + "\n" + end + tail)
print("\n".join(goals))
