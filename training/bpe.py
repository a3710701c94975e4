#!/usr/bin/python3
"""Byte-level BPE: the encoder the engine's C++ tokenizer mirrors, and a trainer.

Encoding follows the engine exactly: the text is split at runs of the space
character only; a single space before a word goes into its first token; a run
of spaces keeps all but its last space as a piece of its own (the whole run
when it ends the text); every piece is byte-pair encoded with the lowest rank
first, the leftmost among equals, one merge at a time.

The trainer only learns merges whose result stays inside one class: a token
is an optional leading space followed by (a) the bytes of at most one
character, or (b) whole characters of a single class: letters of one script,
up to MAX_DIGITS digits, repeats of one punctuation character, or line
breaks and tabs. Ideographs, kana and hangul never join, so every value
boundary a person would draw is also a token boundary.

  train: bpe.py train --corpus corpus.jsonl [more.jsonl ...] --vocab-size N --out tokenizer.json
"""

import argparse
import heapq
import json
import sys
import unicodedata
from collections import Counter, defaultdict

SPECIAL_TOKENS = ["<s>", "<pad>", "</s>", "<unk>"]
MAX_DIGITS = 4  # longest digit run one token may hold
MAX_PUNCT_REPEAT = 4  # longest repeat of one punctuation character in a token


def bytes_to_unicode():
    printable = list(range(0x21, 0x7F)) + list(range(0xA1, 0xAD)) + list(range(0xAE, 0x100))
    table, extra = {}, 0
    for b in range(256):
        if b in printable:
            table[b] = chr(b)
        else:
            table[b] = chr(0x100 + extra)
            extra += 1
    return table


BYTE_CHARS = bytes_to_unicode()
CHAR_BYTES = {c: b for b, c in BYTE_CHARS.items()}


def to_byte_level(data: bytes) -> str:
    return "".join(BYTE_CHARS[b] for b in data)


def from_byte_level(text: str) -> bytes:
    return bytes(CHAR_BYTES[c] for c in text)


def pieces_of(text):
    """Yields (utf8 bytes of the piece, byte start, byte end, space run?) like the engine.

    For a space run the offsets cover the spaces the piece stands for."""
    data = text.encode("utf-8", "surrogatepass")
    # Byte offset of each character start, plus the total.
    starts = []
    pos = 0
    for ch in text:
        starts.append(pos)
        pos += len(ch.encode("utf-8", "surrogatepass"))
    starts.append(pos)
    n = len(text)
    start = 0
    while start < n:
        is_space = text[start] == " "
        end = start + 1
        while end < n and (text[end] == " ") == is_space:
            end += 1
        if is_space:
            last = end == n
            count = end - start if last else end - start - 1
            if count:
                yield b" " * count, starts[start], starts[end if last else end - 1], True
        else:
            ws = starts[start] if start == 0 else starts[start] - 1
            yield data[ws:starts[end]], ws, starts[end], False
        start = end


def char_class(ch):
    """Class of one character for the merge rule; None: never joins another."""
    if ch in "\n\r\t\v\f":
        return "ws"
    if ch == " ":
        return "space"
    if "0" <= ch <= "9":
        return "digit"
    cat = unicodedata.category(ch)
    if cat[0] in "LM":
        try:
            script = unicodedata.name(ch).split()[0]
        except ValueError:
            return None
        if script in ("CJK", "HIRAGANA", "KATAKANA", "HANGUL", "IDEOGRAPHIC", "YI", "HALFWIDTH", "FULLWIDTH"):
            return None
        if script in ("MODIFIER", "COMBINING"):
            return "letter:LATIN"
        return "letter:" + script
    if cat[0] == "N":
        return None
    if cat[0] == "P" or cat[0] == "S":
        return "punct:" + ch
    return None


def token_allowed(data: bytes) -> bool:
    """May a merge produce this token (utf8 bytes)?"""
    body = data
    if len(body) > 1 and body[0] == 0x20 and body[1] != 0x20:
        body = body[1:]
    try:
        text = body.decode("utf-8")
    except UnicodeDecodeError:
        # A prefix of one character's bytes.
        lead = body[0]
        need = 2 if lead >= 0xC0 and lead < 0xE0 else 3 if lead >= 0xE0 and lead < 0xF0 else 4 if lead >= 0xF0 else 0
        return need > len(body) and all(0x80 <= b < 0xC0 for b in body[1:])
    if len(text) <= 1:
        return True
    classes = {char_class(c) for c in text}
    if len(classes) != 1:
        return False
    cls = classes.pop()
    if cls is None:
        return False
    if cls == "digit":
        return len(text) <= MAX_DIGITS
    if cls.startswith("punct:"):
        return len(text) <= MAX_PUNCT_REPEAT
    return True


_CLASS_CACHE = {}


def _cls(ch):
    c = _CLASS_CACHE.get(ch)
    if c is None:
        c = char_class(ch) or ("single", ch)
        _CLASS_CACHE[ch] = c
    return c


def utf8_len(ch):
    o = ord(ch)
    return 1 if o < 0x80 else 2 if o < 0x800 else 3 if o < 0x10000 else 4


def segments(word):
    """Cuts a byte-level piece where the character class changes; a leading
    space stays with the first part."""
    text = from_byte_level(word).decode("utf-8", "surrogatepass")
    if text.strip(" ") == "":
        return [word]
    lead = 1 if text[0] == " " else 0
    out, start, pos, prev = [], 0, lead, None
    for i in range(lead, len(text)):
        c = _cls(text[i])
        if i > lead and (c != prev or isinstance(c, tuple)):
            out.append(word[start:pos])
            start = pos
        prev = c
        pos += utf8_len(text[i])
    out.append(word[start:pos])
    return out


class Tokenizer:
    def __init__(self, vocab, merges):
        self.vocab = vocab
        self.ranks = {tuple(m): i for i, m in enumerate(merges)}
        self.cache = {}

    @classmethod
    def load(cls, path):
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        return cls(doc["model"]["vocab"], doc["model"]["merges"])

    def bpe(self, word):
        """Byte-pair encodes one piece (in the byte-level alphabet).

        No merge joins characters of different classes, so the piece is cut
        where the class changes and each part is encoded on its own: the same
        result as encoding it whole, with far more cache hits."""
        parts = []
        for seg in segments(word):
            cached = self.cache.get(seg)
            if cached is None:
                cached = self._bpe(seg)
                if len(self.cache) < 1000000:
                    self.cache[seg] = cached
            parts.extend(cached)
        return parts

    def _bpe(self, word):
        parts = list(word)
        ranks = self.ranks
        while len(parts) > 1:
            best, at = None, -1
            for i in range(len(parts) - 1):
                r = ranks.get((parts[i], parts[i + 1]))
                if r is not None and (best is None or r < best):
                    best, at = r, i
            if best is None:
                break
            parts[at:at + 2] = [parts[at] + parts[at + 1]]
        return parts

    def encode(self, text):
        """Returns [(id, token text, byte start, byte end)] as the engine does."""
        out = []
        for data, bstart, bend, space in pieces_of(text):
            pos = 0
            for part in self.bpe(to_byte_level(data)):
                size = len(part)  # one byte per byte-level character
                if space:
                    out.append((self.vocab.get(part, 0), part, bstart, bend))
                else:
                    out.append((self.vocab.get(part, 0), part, bstart + pos, bstart + pos + size))
                pos += size
        return out

    def encode_with_chars(self, text):
        """Returns ids and per-token character spans (code points) with the
        leading space dropped, as the detector maps them."""
        toks = self.encode(text)
        byte_to_char = []
        for i, ch in enumerate(text):
            byte_to_char.extend([i] * utf8_len(ch))
        n = len(text)
        ids, spans = [], []
        for tid, part, bs, be in toks:
            s = byte_to_char[bs] if bs < len(byte_to_char) else n
            e = byte_to_char[be - 1] + 1 if be > 0 else n
            if part.startswith("\u0120") and s < e:
                s += 1
            ids.append(tid)
            spans.append((s, e))
        return ids, spans


def train(texts, vocab_size, min_freq=2):
    words = Counter()
    for text in texts:
        for data, _, _, _ in pieces_of(text):
            words[to_byte_level(data)] += 1
    # No merge crosses a change of character class, so the parts of each
    # piece train alone: the same merges from far fewer, shorter words.
    parts = Counter()
    for w, c in words.items():
        for seg in segments(w):
            parts[seg] += c
    words = parts
    word_list = [list(w) for w in words]
    freqs = [words[w] for w in words]
    allowed_cache = {}

    def allowed(a, b):
        key = (a, b)
        v = allowed_cache.get(key)
        if v is None:
            v = token_allowed(from_byte_level(a + b))
            allowed_cache[key] = v
        return v

    pair_counts = defaultdict(int)
    where = defaultdict(set)
    for wi, w in enumerate(word_list):
        for i in range(len(w) - 1):
            p = (w[i], w[i + 1])
            if allowed(*p):
                pair_counts[p] += freqs[wi]
                where[p].add(wi)
    heap = [(-c, p) for p, c in pair_counts.items()]
    heapq.heapify(heap)
    merges = []
    base = len(SPECIAL_TOKENS) + 256
    while len(merges) + base < vocab_size and heap:
        negc, pair = heapq.heappop(heap)
        if pair_counts.get(pair, 0) != -negc:
            continue
        if -negc < min_freq:
            break
        merges.append(pair)
        a, b = pair
        joined = a + b
        for wi in list(where.pop(pair, ())):
            w = word_list[wi]
            fq = freqs[wi]
            # Drop the word's old pair counts, merge, re-add.
            old = Counter((w[i], w[i + 1]) for i in range(len(w) - 1))
            i, nw = 0, []
            while i < len(w):
                if i + 1 < len(w) and w[i] == a and w[i + 1] == b:
                    nw.append(joined)
                    i += 2
                else:
                    nw.append(w[i])
                    i += 1
            new = Counter((nw[i], nw[i + 1]) for i in range(len(nw) - 1))
            word_list[wi] = nw
            for p, c in old.items():
                if p in new:
                    continue
                if p in pair_counts:
                    pair_counts[p] -= c * fq
                    where[p].discard(wi)
                    heapq.heappush(heap, (-pair_counts[p], p))
            for p, c in new.items():
                d = c - old.get(p, 0)
                if not allowed(*p):
                    continue
                where[p].add(wi)
                if d:
                    pair_counts[p] += d * fq
                    heapq.heappush(heap, (-pair_counts[p], p))
        pair_counts.pop(pair, None)
    vocab = {}
    for t in SPECIAL_TOKENS + [BYTE_CHARS[b] for b in range(256)]:
        vocab.setdefault(t, len(vocab))
    for a, b in merges:
        vocab.setdefault(a + b, len(vocab))
    return vocab, [list(m) for m in merges]


def save(path, vocab, merges):
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"version": "1.0", "model": {"type": "BPE", "vocab": vocab, "merges": merges}},
                  f, ensure_ascii=False)
        f.write("\n")


def corpus_texts(path, limit):
    with open(path, encoding="utf-8") as f:
        for i, line in enumerate(f):
            if i >= limit:
                break
            yield "".join(s[0] for s in json.loads(line)["segs"])


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="cmd", required=True)
    t = sub.add_parser("train")
    t.add_argument("--corpus", required=True, nargs="+", help="JSON lines of documents; --limit applies to each")
    t.add_argument("--vocab-size", type=int, default=12000)
    t.add_argument("--limit", type=int, default=60000)
    t.add_argument("--out", required=True)
    e = sub.add_parser("encode", help="JSON lines of texts in, ids and byte offsets out")
    e.add_argument("--tokenizer", required=True)
    e.add_argument("--input", help="file of JSON strings, one a line (default: stdin)")
    a = ap.parse_args()
    if a.cmd == "train":
        texts = (t for path in a.corpus for t in corpus_texts(path, a.limit))
        vocab, merges = train(texts, a.vocab_size)
        save(a.out, vocab, merges)
        print(f"{len(vocab)} tokens, {len(merges)} merges", file=sys.stderr)
    else:
        tok = Tokenizer.load(a.tokenizer)
        source = open(a.input, encoding="utf-8") if a.input else sys.stdin
        for line in source:
            text = json.loads(line)
            toks = tok.encode(text)
            print(json.dumps([[t[0], t[2], t[3]] for t in toks]))


if __name__ == "__main__":
    main()
