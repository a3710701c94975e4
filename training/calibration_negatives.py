#!/usr/bin/python3
"""Writes texts without personal data for calibration: installed manual pages,
rendered as plain text with their paragraphs joined.

The generated development set holds almost no text where the model wrongly
labels something (under 1 % of its neutral documents), so calibrating on it
alone always picks the most eager setting. Manual pages are instructional
prose like coding agents' system prompts and tool descriptions, and training
never sees them (it reads Python sources and README files). Sections and
lines that could name a person (authors, copyright, bug reports, addresses)
are dropped.
    calibration_negatives.py OUT.jsonl [--count N] [--seed S]
"""
import argparse
import json
import os
import random
import re
import subprocess

SECTIONS = ["man1", "man5", "man7", "man8"]
DROP_SECTIONS = re.compile(r"^(AUTHORS?|COPYRIGHT|REPORTING BUGS|BUGS|SEE ALSO|HISTORY|"
                           r"ACKNOWLEDGE?MENTS?|THANKS|CREDITS|COLOPHON|LICENSE|MAINTAINERS?)\b")
PERSONAL = re.compile(r"copyright|author|maintain|contribut|thanks|written by|credits|@|<[^>]*>|"
                      r"\(c\)|©|signed-off|reported by|patch by|fixed by|\b(mr|mrs|dr)\.|https?://",
                      re.I)
CHUNK_CHARS = 2400  # about one screen of a system prompt per document


def render(path):
    env = dict(os.environ, MANWIDTH="200", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="")
    try:
        out = subprocess.run(["man", "--nh", "--nj", "-l", path], env=env, capture_output=True,
                             timeout=20).stdout
        plain = subprocess.run(["col", "-bx"], input=out, capture_output=True, timeout=20).stdout
    except (subprocess.TimeoutExpired, OSError):
        return ""
    return plain.decode("utf-8", "replace")


def paragraphs(text):
    """Joins the indented lines of each paragraph and keeps section titles."""
    lines = text.splitlines()[1:-1]  # header and footer carry the page name and a date
    out, current, skipping = [], [], False
    for line in lines:
        if line and not line[0].isspace():  # a section title
            if current:
                out.append(" ".join(current))
                current = []
            skipping = bool(DROP_SECTIONS.match(line.strip()))
            if not skipping:
                out.append("# " + line.strip().title())
            continue
        if skipping:
            continue
        stripped = line.strip()
        if not stripped:
            if current:
                out.append(" ".join(current))
                current = []
            continue
        if PERSONAL.search(stripped):
            continue
        current.append(stripped)
    if current:
        out.append(" ".join(current))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--count", type=int, default=300)
    ap.add_argument("--seed", type=int, default=5)
    a = ap.parse_args()
    pages = []
    for section in SECTIONS:
        folder = os.path.join("/usr/share/man", section)
        if os.path.isdir(folder):
            pages += [os.path.join(folder, n) for n in sorted(os.listdir(folder))]
    random.Random(a.seed).shuffle(pages)
    written = 0
    with open(a.out, "w", encoding="utf-8") as f:
        for page in pages:
            if written >= a.count:
                break
            chunk = ""
            for p in paragraphs(render(page)):
                if len(chunk) + len(p) > CHUNK_CHARS:
                    break
                chunk += p + "\n\n"
            if len(chunk) < 400:
                continue
            f.write(json.dumps({"lang": "en", "kind": "manual", "segs": [[chunk, None]]},
                               ensure_ascii=False) + "\n")
            written += 1
    print(f"wrote {written} texts to {a.out}")


if __name__ == "__main__":
    main()
