#!/usr/bin/python3
"""Writes ordinary prose in the eleven languages, beside the generated corpus.

Installed manual pages (Debian's manpages-* packages) give technical prose in
every language of the guidelines, and fortune cookies (fortunes-*) everyday
sentences in some of them. `common_words.py` counts its words for the
detector's list of common words, and `bpe.py train` can learn a vocabulary
from it beside the generated corpus: learned from that corpus alone, the
vocabulary cuts everyday words into pieces ("tell" -> t|ell, "person" ->
p|erson). The text carries no labels and the tagger never trains on it.
    tokenizer_corpus.py OUT.jsonl [--chars-per-language N] [--seed S]
"""
import argparse
import gzip
import json
import os
import random
import re
import subprocess

# Folders under /usr/share/man, by language; English gets a larger share as
# in the text users send.
LANGUAGES = {"en": [""], "de": ["de"], "fr": ["fr"], "es": ["es"], "it": ["it"], "nl": ["nl"],
             "pl": ["pl"], "pt": ["pt_BR", "pt"], "ja": ["ja"], "zh": ["zh_CN", "zh_TW"],
             "tr": ["tr"]}
SHARE = {"en": 4}
# Fortune packages by language (Debian 12 has none for French, Dutch,
# Japanese or Turkish).
FORTUNES = {"en": "fortunes", "de": "fortunes-de", "es": "fortunes-es", "it": "fortunes-it",
            "pl": "fortunes-pl", "pt": "fortunes-br", "zh": "fortunes-zh"}
ESCAPES = re.compile(r"\\f(\[[^\]]*\]|\(..|.)|\\\(..|\\\[[^\]]*\]|\\\*(\(..|\[[^\]]*\]|.)|"
                     r"\\[ads]\S*|\\[&|^%~:]")
MACRO_WITH_TEXT = re.compile(r"^\.(SH|SS|B|I|BR|BI|IB|IR|RB|RI|TP|IP|Nm|Nd|Sh|It|Fl|Ar|Pa)\s+(.*)$")


def strip_roff(source):
    out = []
    for line in source.splitlines():
        if line.startswith((".\\\"", "'\\\"", '.\\"')):
            continue
        m = MACRO_WITH_TEXT.match(line)
        if m:
            line = m.group(2).replace('"', "")
        elif line.startswith((".", "'")):
            continue
        line = ESCAPES.sub("", line).replace("\\-", "-").replace("\\e", "\\").replace("\\ ", " ")
        if line.strip():
            out.append(line.strip())
    return "\n".join(out)


def pages(folders):
    found = []
    for folder in folders:
        root = os.path.join("/usr/share/man", folder)
        if not os.path.isdir(root):
            continue
        for section in sorted(os.listdir(root)):
            if not re.fullmatch(r"man[1-9]", section):
                continue
            d = os.path.join(root, section)
            found += [os.path.join(d, n) for n in sorted(os.listdir(d)) if n.endswith(".gz")]
    return found


def fortunes(package):
    """The cookies of an installed fortune package, one text each."""
    try:
        listing = subprocess.run(["dpkg-query", "-L", package], capture_output=True, text=True,
                                 timeout=20).stdout.split()
    except (OSError, subprocess.TimeoutExpired):
        return []
    texts = []
    for path in sorted(listing):
        if not path.startswith("/usr/share/games/fortunes") or os.path.splitext(path)[1] in (".dat", ".u8"):
            continue
        if not os.path.isfile(path) or os.path.islink(path):
            continue
        with open(path, "rb") as f:
            data = f.read().decode("utf-8", "replace")
        texts += [t.strip() for t in data.split("\n%\n") if t.strip()]
    return texts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--chars-per-language", type=int, default=2_500_000)
    ap.add_argument("--seed", type=int, default=3)
    a = ap.parse_args()
    r = random.Random(a.seed)
    with open(a.out, "w", encoding="utf-8") as out:
        for lang, folders in LANGUAGES.items():
            files = pages(folders)
            r.shuffle(files)
            budget = a.chars_per_language * SHARE.get(lang, 1)
            written = 0
            for path in files:
                if written >= budget:
                    break
                try:
                    with gzip.open(path, "rb") as f:
                        text = strip_roff(f.read().decode("utf-8", "replace"))
                except (OSError, EOFError):
                    continue
                if not text:
                    continue
                text = text[:40000]
                out.write(json.dumps({"lang": lang, "segs": [[text, None]]}, ensure_ascii=False) + "\n")
                written += len(text)
            cookies = fortunes(FORTUNES[lang]) if lang in FORTUNES else []
            r.shuffle(cookies)
            told = 0
            for i in range(0, len(cookies), 20):
                if told >= budget:
                    break
                text = "\n\n".join(cookies[i:i + 20])
                out.write(json.dumps({"lang": lang, "segs": [[text, None]]}, ensure_ascii=False) + "\n")
                told += len(text)
            print(f"{lang}: {written} characters from {len(files)} pages, {told} from "
                  f"{len(cookies)} fortunes")


if __name__ == "__main__":
    main()
