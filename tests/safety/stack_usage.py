#!/usr/bin/env python3
"""Stack use of one call into the library, from gcc's reports.

For each object file x.o, gcc's -fstack-usage wrote x.su (frame of every
function, return address included) and -fcallgraph-info=su wrote x.ci (the
call graph, with the same frame sizes).  This adds up the frames along the
deepest call chain from the entry, prints that chain, and fails when

  * the total is above --limit bytes,
  * a frame's size is dynamic and unbounded (alloca, variable-length array),
  * the chain calls a function that is not defined in the library (a call
    outside the library: the C library, the maths library, the runtime), or
  * the call graph has a cycle or an indirect call (no bound is then known).

--allow NAME accepts calls to NAME outside the library: an unoptimised
build calls the maths library's sqrt where an optimised one uses the
square-root instruction.

Usage: stack_usage.py --entry NAME --limit BYTES [--allow NAME]... OBJECT...
"""
import argparse
import os
import re
import sys

NODE = re.compile(r'^node: \{ title: "([^"]*)" label: "(.*)"(.*)\}$')
EDGE = re.compile(r'^edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)"')
SIZE = re.compile(r'\\n(\d+) bytes \(([^)]*)\)')


def read_graph(objects):
    frames, quals, labels, edges = {}, {}, {}, {}
    for obj in objects:
        ci = os.path.splitext(obj)[0] + ".ci"
        if not os.path.exists(ci):
            sys.exit("no call graph %s next to %s" % (ci, obj))
        with open(ci) as f:
            for line in f:
                line = line.strip()
                m = NODE.match(line)
                if m:
                    title, label = m.group(1), m.group(2)
                    labels.setdefault(title, label.split("\\n")[0])
                    s = SIZE.search(label)
                    if s:
                        frames[title] = int(s.group(1))
                        quals[title] = s.group(2)
                    continue
                m = EDGE.match(line)
                if m:
                    edges.setdefault(m.group(1), []).append(m.group(2))
    # A constructor or destructor is called as its complete-object symbol
    # (C1, D1) but defined once as the base-object one (C2, D2), its alias.
    called = {g for targets in edges.values() for g in targets}
    for title in called | set(labels):
        if title in frames:
            continue
        for a, b in (("C1E", "C2E"), ("D1E", "D2E")):
            alias = title.replace(a, b)
            if alias != title and alias in frames:
                frames[title], quals[title] = frames[alias], quals[alias]
                labels.setdefault(title, labels.get(alias, alias))
                edges.setdefault(title, []).extend(edges.get(alias, []))
    return frames, quals, labels, edges


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--entry", required=True)
    ap.add_argument("--limit", type=int, required=True)
    ap.add_argument("--allow", action="append", default=[])
    ap.add_argument("objects", nargs="+")
    args = ap.parse_args()

    frames, quals, labels, edges = read_graph(args.objects)
    problems, notes = [], []

    def deepest(f, path):
        if f in path:
            problems.append("recursion through %s" % labels.get(f, f))
            return 0, [f]
        if f not in frames and f in args.allow:
            notes.append("call outside the library, allowed: %s" % labels.get(f, f))
            return 0, []
        if f not in frames:
            problems.append("call outside the library: %s" % labels.get(f, f))
            return 0, [f]
        if "dynamic" in quals[f] and "bounded" not in quals[f]:
            problems.append("unbounded dynamic frame in %s" % labels.get(f, f))
        best, chain = 0, []
        for g in edges.get(f, []):
            if g == "__indirect_call":
                problems.append("indirect call in %s" % labels.get(f, f))
                continue
            total, sub = deepest(g, path + [f])
            if total > best:
                best, chain = total, sub
        return frames[f] + best, [f] + chain

    if args.entry not in frames:
        sys.exit("entry %s not found in the call graphs" % args.entry)
    total, chain = deepest(args.entry, [])
    for f in chain:
        if f in frames:
            print("%6d  %s  (%s)" % (frames[f], labels.get(f, f), quals[f]))
    print("%6d  bytes of stack for one call, limit %d" % (total, args.limit))
    for n in sorted(set(notes)):
        print("note: " + n)
    for p in sorted(set(problems)):
        print("problem: " + p)
    return 1 if problems or total > args.limit else 0


if __name__ == "__main__":
    sys.exit(main())
