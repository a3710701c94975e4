#!/usr/bin/env python3
"""Converts the hand-written evaluation sources (src/*.txt) into eval.jsonl.

Source format (UTF-8):
  - A record starts with a line "%%% <kind>" and runs to the next such line.
    Leading and trailing blank lines of a record are dropped.
  - Lines starting with "%%" (not "%%%") before the first record are comments.
  - A sensitive value is written [[type|value]]; type is one of the eight
    type names or a short alias (person, email, phone, addr, date, acct,
    url, secret). A record without any value is a negative example.
  - The language is the file name up to the first "-" or "." (en-agent.txt
    -> en). Ids are <file stem>-<number within the file>.

Output: one JSON object per line, {"id", "lang", "kind", "negative", "text",
"spans": [{"start", "end", "type"}]}, offsets in Unicode code points.

Usage: convert.py [--check] [--dir DIR]
  --check  fail when the output is out of date
  --dir    convert DIR/src into DIR/<DIR's name>.jsonl instead (another
           hand-written set in the same format, such as ../calibration)
"""
import json
import pathlib
import re
import sys
from collections import Counter

HERE = pathlib.Path(__file__).resolve().parent
OUT_NAME = "eval.jsonl"
if "--dir" in sys.argv[1:]:
    HERE = pathlib.Path(sys.argv[sys.argv.index("--dir") + 1]).resolve()
    OUT_NAME = HERE.name + ".jsonl"
TYPES = ["private_person", "private_email", "private_phone", "private_address",
         "private_date", "account_number", "private_url", "secret"]
ALIASES = {"person": "private_person", "email": "private_email", "phone": "private_phone",
           "addr": "private_address", "date": "private_date", "acct": "account_number",
           "url": "private_url"}
LANGS = ["en", "de", "fr", "es", "it", "nl", "pt", "pl", "ja", "zh", "tr"]
KINDS = ["chat", "code", "config", "env", "log", "stacktrace", "json", "yaml", "csv", "sql",
         "shell", "git", "http", "email", "ticket", "form", "medical", "hr", "invoice", "agent",
         "doc"]
MARK = re.compile(r"\[\[(" + "|".join(TYPES + list(ALIASES)) + r")\|(.*?)\]\]", re.S)
WARNINGS = []
BAD_EDGE = set(" \t\n\"'`«»„“”‘’「」『』")
BAD_END = set(".,;:!?。、，")


def check_unmarked(text, spans, where):
    """Warns when a marked value (or a word of a marked name) also occurs unmarked."""
    covered = [False] * len(text)
    for s in spans:
        for i in range(s["start"], s["end"]):
            covered[i] = True
    needles = set()
    for s in spans:
        value = text[s["start"]:s["end"]]
        needles.add(value)
        if s["type"] == "private_person":
            needles.update(w for w in re.split(r"[\s,]+", value) if len(w) >= 3 and not w.islower())
    for needle in needles:
        for m in re.finditer(re.escape(needle), text):
            if m.start() > 0 and text[m.start() - 1].isalnum() and needle.isascii():
                continue
            if m.end() < len(text) and text[m.end()].isalnum() and needle.isascii():
                continue
            if not any(covered[m.start():m.end()]):
                WARNINGS.append(f"{where}: {needle!r} also occurs unmarked")


def parse_record(body, where):
    text, spans, pos = [], [], 0
    length = 0
    for m in MARK.finditer(body):
        before = body[pos:m.start()]
        text.append(before)
        length += len(before)
        kind, value = ALIASES.get(m.group(1), m.group(1)), m.group(2)
        # A password may end in punctuation; other values never do.
        bad_end = value and value[-1] in BAD_END and kind != "secret"
        if not value or value[0] in BAD_EDGE or value[-1] in BAD_EDGE or bad_end:
            sys.exit(f"{where}: span {value!r} starts or ends with space, quote or punctuation")
        if "[[" in value:
            sys.exit(f"{where}: nested markup in {value!r}")
        spans.append({"start": length, "end": length + len(value), "type": kind})
        text.append(value)
        length += len(value)
        pos = m.end()
    text.append(body[pos:])
    text = "".join(text)
    check_unmarked(text, spans, where)
    if "[[" in text and re.search(r"\[\[\w+\|", text):
        sys.exit(f"{where}: unknown type in markup")
    return text, spans


def load():
    records = []
    for path in sorted((HERE / "src").glob("*.txt")):
        lang = re.split(r"[-.]", path.name)[0]
        if lang not in LANGS:
            sys.exit(f"{path.name}: unknown language {lang}")
        kind, lines, n = None, [], 0

        def flush():
            nonlocal n
            if kind is None:
                return
            while lines and not lines[0].strip():
                lines.pop(0)
            while lines and not lines[-1].strip():
                lines.pop()
            n += 1
            rid = f"{path.stem}-{n:03d}"
            if not lines:
                sys.exit(f"{path.name}: empty record {rid}")
            text, spans = parse_record("\n".join(lines), f"{path.name} {rid}")
            records.append({"id": rid, "lang": lang, "kind": kind, "negative": not spans,
                            "text": text, "spans": spans})

        for line in path.read_text(encoding="utf-8").split("\n"):
            if line.startswith("%%% "):
                flush()
                kind, lines = line[4:].strip(), []
                if kind not in KINDS:
                    sys.exit(f"{path.name}: unknown kind {kind!r}")
            elif kind is None:
                if line.strip() and not line.startswith("%%"):
                    sys.exit(f"{path.name}: text before the first record")
            else:
                lines.append(line)
        flush()
    return records


def summary(records):
    by_lang = Counter(r["lang"] for r in records)
    neg = sum(r["negative"] for r in records)
    types = Counter(s["type"] for r in records for s in r["spans"])
    kinds = Counter(r["kind"] for r in records)
    out = [f"{len(records)} texts, {neg} negative ({neg / len(records):.0%}), "
           f"{sum(types.values())} values"]
    out.append("by language: " + ", ".join(
        f"{l} {by_lang[l]} ({sum(r['negative'] for r in records if r['lang'] == l)} neg)"
        for l in LANGS))
    out.append("by type: " + ", ".join(f"{t} {types[t]}" for t in TYPES))
    out.append("by kind: " + ", ".join(f"{k} {kinds[k]}" for k in KINDS))
    return "\n".join(out)


def main():
    records = load()
    ids = Counter(r["id"] for r in records)
    if any(c > 1 for c in ids.values()):
        sys.exit("duplicate ids")
    data = "".join(json.dumps(r, ensure_ascii=False) + "\n" for r in records)
    target = HERE / OUT_NAME
    if "--check" in sys.argv[1:]:
        if not target.exists() or target.read_text(encoding="utf-8") != data:
            sys.exit(f"{OUT_NAME} is out of date: run training/eval/convert.py")
    else:
        target.write_text(data, encoding="utf-8")
    for w in WARNINGS:
        print("warning:", w, file=sys.stderr)
    print(summary(records))


if __name__ == "__main__":
    main()
