#!/usr/bin/python3
"""Writes the detector's list of common words that are not names.

The tagger takes a capitalised word that opens an instruction ("Read the
file", "Display name") for a first name now and then. A word that ordinary
prose writes in lower case nearly always, and that no locale of faker knows
as a first, middle or last name, is no person's name when it stands alone.
The words come from the tokenizer's prose (tokenizer_corpus.py: manual pages
and fortunes of the Latin-script languages); the names from
person_names.mjs.
    common_words.py CORPUS.jsonl NAMES.txt OUT.inc [--per-language N] [--ambiguous-out AMBIGUOUS.inc]
        [--dictionaries en=/usr/share/dict/american-english de=/usr/share/dict/ngerman ...]
"""
import argparse
import json
import re
from collections import Counter, defaultdict

WORD = re.compile(r"[^\W\d_]+(?:['’][^\W\d_]+)?")
SENTENCE_GAP = re.compile(r"[ ,\-–\"'„“”»«()]*")  # between two words of one sentence
LATIN = re.compile(r"^[a-zà-ÿāăąćĉċčďđēĕėęěĝğġģĥħĩīĭįıĵķĺļľŀłńņňŋōŏőœŕŗřśŝşšţťŧũūŭůűųŵŷźżžß]+$")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("corpus")
    ap.add_argument("names")
    ap.add_argument("out")
    ap.add_argument("--per-language", type=int, default=6000)
    ap.add_argument("--min-count", type=int, default=3)
    # Instructions open sentences with verbs ("Prefer", "Read"), so a word
    # counts as ordinary when prose writes it in lower case this often.
    ap.add_argument("--lower-share", type=float, default=0.4)
    ap.add_argument("--noun-languages", nargs="*", default=["de"])
    ap.add_argument("--ambiguous-out", default=None)
    ap.add_argument("--nouns-per-language", type=int, default=8000)
    # Installed word lists (Debian's w* packages), "lang=path": a word that a
    # list has only in lower case and that prose of its language writes at
    # least --min-count times is ordinary too, however rare ("weigh").
    ap.add_argument("--dictionaries", nargs="*", default=[])
    a = ap.parse_args()
    with open(a.names, encoding="utf-8") as f:
        names = {line.strip() for line in f if line.strip()}
    lower = defaultdict(Counter)
    total = defaultdict(Counter)
    # German writes its nouns capitalised: there a word counts as ordinary
    # when prose writes it capitalised inside sentences ("ein Beispiel").
    nouns = defaultdict(Counter)
    with open(a.corpus, encoding="utf-8") as f:
        for line in f:
            doc = json.loads(line)
            if doc["lang"] in ("ja", "zh"):
                continue
            text = "".join(s[0] for s in doc["segs"])
            last_end = None
            for m in WORD.finditer(text):
                w = m.group(0)
                key = w.lower()
                total[doc["lang"]][key] += 1
                if w == key:
                    lower[doc["lang"]][key] += 1
                elif (doc["lang"] in a.noun_languages and last_end is not None and w[0].isupper()
                      and w[1:] == w[1:].lower() and SENTENCE_GAP.fullmatch(text[last_end:m.start()])):
                    nouns[doc["lang"]][key] += 1
                last_end = m.end()
    words = set()
    for lang, counts in lower.items():
        kept = [w for w, c in counts.most_common()
                if c >= a.min_count and c >= a.lower_share * total[lang][w] and len(w) >= 3
                and w not in names and LATIN.match(w)]
        words.update(kept[:a.per_language])
    for lang, counts in nouns.items():
        kept = [w for w, c in counts.most_common()
                if c >= a.min_count and c >= 0.25 * total[lang][w] and len(w) >= 3
                and w not in names and LATIN.match(w)]
        words.update(kept[:a.nouns_per_language])
    for spec in a.dictionaries:
        lang, path = spec.split("=", 1)
        with open(path, encoding="utf-8", errors="replace") as f:
            entries = {line.strip() for line in f if line.strip()}
        lower_only = {w for w in entries if w == w.lower() and w.capitalize() not in entries}
        words.update(w for w in lower_only
                     if total[lang][w] >= a.min_count and len(w) >= 3 and w not in names
                     and LATIN.match(w))
    # Names that are also common words ("will", "may", "grace"): a part of a
    # person's name spelt so is not taken to name them alone.
    ambiguous = set()
    for lang, counts in lower.items():
        kept = [w for w, c in counts.most_common()
                if c >= a.min_count and c >= 0.6 * total[lang][w] and len(w) >= 3 and LATIN.match(w)]
        ambiguous.update(w for w in kept[:a.per_language] if w in names)
    if a.ambiguous_out:
        write_list(a.ambiguous_out, ambiguous,
                   "names that are also common words of the Latin-script languages")
    words = sorted(words)
    write_list(a.out, words, "common words of the Latin-script\n// languages that no locale knows as a name")
    print(f"{len(words)} words, {len(ambiguous)} ambiguous names")


def write_list(path, words, what):
    with open(path, "w", encoding="utf-8") as f:
        f.write(f"// Generated by training/common_words.py: {what},\n// sorted by UTF-16 code unit.\n")
        for w in sorted(words, key=lambda w: w.encode("utf-16-be")):
            f.write('L"' + "".join(c if ord(c) < 128 else f"\\u{ord(c):04x}" for c in w) + '",\n')


if __name__ == "__main__":
    main()
