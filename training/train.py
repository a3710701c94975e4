#!/usr/bin/python3
"""Trains the tagger on the generated corpus within a wall-clock budget,
calibrates it on a generated development set and exports the model directory.

  train.py --train data/train.jsonl --dev data/dev.jsonl --tokenizer data/tokenizer.json
           --out ../pii_model --minutes 60 --seed 1
"""

import argparse
import json
import math
import os
import random
import sys
import time

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bpe import Tokenizer  # noqa: E402
from model import LABELS, LABEL_ID, TYPES, Tagger, byte_table, export_onnx  # noqa: E402

MAX_LEN = 256  # tokens per training sequence; longer documents are cut
TOKENS_PER_BATCH = 4000  # padded tokens per optimiser step


def encode_doc(tok, segs):
    text = "".join(s[0] for s in segs)
    spans, pos = [], 0
    for t, ty in segs:
        n = len(t)
        if ty:
            # Spans never hold surrounding whitespace.
            s, e = pos, pos + n
            while s < e and text[s].isspace():
                s += 1
            while e > s and text[e - 1].isspace():
                e -= 1
            if s < e:
                spans.append((s, e, ty))
        pos += n
    ids, cspans = tok.encode_with_chars(text)
    labels = [0] * len(ids)
    ti = 0
    for s, e, ty in spans:
        members = []
        while ti < len(ids) and cspans[ti][1] <= s:
            ti += 1
        j = ti
        while j < len(ids) and cspans[j][0] < e:
            if cspans[j][1] > cspans[j][0]:
                members.append(j)
            j += 1
        if not members:
            continue
        if len(members) == 1:
            labels[members[0]] = LABEL_ID["S-" + ty]
        else:
            # Tokens inside the span without characters of their own (a
            # carried space) stay inside the entity as I.
            for k in range(members[0], members[-1] + 1):
                labels[k] = LABEL_ID["I-" + ty]
            labels[members[0]] = LABEL_ID["B-" + ty]
            labels[members[-1]] = LABEL_ID["E-" + ty]
        ti = j
    return text, ids, labels, spans, cspans


def load(path, tok, limit=None):
    docs = []
    with open(path, encoding="utf-8") as f:
        for i, line in enumerate(f):
            if limit and i >= limit:
                break
            row = json.loads(line)
            text, ids, labels, spans, cspans = encode_doc(tok, row["segs"])
            if ids:
                docs.append({"lang": row["lang"], "kind": row["kind"], "text": text, "ids": ids,
                             "labels": labels, "spans": spans, "cspans": cspans})
    return docs


def sequences(docs):
    seqs = []
    for d in docs:
        ids, labels = d["ids"], d["labels"]
        for s in range(0, len(ids), MAX_LEN):
            seqs.append((ids[s:s + MAX_LEN], labels[s:s + MAX_LEN]))
    return seqs


def batches(seqs, rnd):
    order = sorted(range(len(seqs)), key=lambda i: (len(seqs[i][0]), rnd.random()))
    out, cur, longest = [], [], 0
    for i in order:
        n = len(seqs[i][0])
        if cur and max(longest, n) * (len(cur) + 1) > TOKENS_PER_BATCH:
            out.append(cur)
            cur, longest = [], 0
        cur.append(i)
        longest = max(longest, n)
    if cur:
        out.append(cur)
    rnd.shuffle(out)
    return out


def tensors(seqs, idx):
    n = max(len(seqs[i][0]) for i in idx)
    ids = torch.zeros(len(idx), n, dtype=torch.long)
    lab = torch.full((len(idx), n), -100, dtype=torch.long)
    mask = torch.zeros(len(idx), n, dtype=torch.long)
    for r, i in enumerate(idx):
        a, b = seqs[i]
        ids[r, :len(a)] = torch.tensor(a)
        lab[r, :len(b)] = torch.tensor(b)
        mask[r, :len(a)] = 1
    return ids, mask, lab


# ---------- decoding as the engine does it ----------
def _parse(name):
    if name == "O":
        return "O", None
    return name[0], name[2:]


PARSED = [_parse(n) for n in LABELS]
L = len(LABELS)
ALLOWED = np.zeros((L, L), dtype=bool)
for i, (pi, ti) in enumerate(PARSED):
    for j, (pj, tj) in enumerate(PARSED):
        if pi in ("O", "E", "S"):
            ALLOWED[i, j] = pj in ("O", "B", "S")
        else:
            ALLOWED[i, j] = pj in ("I", "E") and ti == tj
OPENS = np.array([p in ("O", "B", "S") for p, _ in PARSED])


def viterbi(scores):
    T = scores.shape[0]
    trans = np.where(ALLOWED, 0.0, -1e9)
    prev = np.where(OPENS, scores[0], -1e9)
    back = np.zeros((T, L), dtype=np.int64)
    for t in range(1, T):
        cand = prev[:, None] + trans
        back[t] = cand.argmax(0)
        prev = cand.max(0) + scores[t]
    path = [int(prev.argmax())]
    for t in range(T - 1, 0, -1):
        path.append(int(back[t][path[-1]]))
    return path[::-1]


def entities(logp, cspans, threshold):
    path = viterbi(logp)
    probs = np.exp(logp - logp.max(1, keepdims=True))
    probs /= probs.sum(1, keepdims=True)
    conf = probs[np.arange(len(path)), path]
    out, cur = [], None
    for i, lab in enumerate(path):
        p, ty = PARSED[lab]
        if p == "O":
            if cur:
                out.append(cur)
            cur = None
        elif p == "S":
            if cur:
                out.append(cur)
            cur = None
            out.append([ty, cspans[i][0], cspans[i][1], [conf[i]]])
        elif p == "B":
            if cur:
                out.append(cur)
            cur = [ty, cspans[i][0], cspans[i][1], [conf[i]]]
        else:
            if cur and cur[0] == ty:
                cur[2] = cspans[i][1]
                cur[3].append(conf[i])
            else:
                if cur:
                    out.append(cur)
                cur = [ty, cspans[i][0], cspans[i][1], [conf[i]]]
            if p == "E":
                out.append(cur)
                cur = None
    if cur:
        out.append(cur)
    return [(ty, s, e) for ty, s, e, c in out if s < e and float(np.mean(c)) >= threshold]


def score(docs, preds):
    """Span recall (80 % of characters withheld), character precision, leak share."""
    found = total = 0
    tp_chars = pred_chars = 0
    leaks = with_values = 0
    neg_docs = neg_flagged = 0
    for d, pred in zip(docs, preds):
        gold = np.zeros(len(d["text"]), dtype=bool)
        for s, e, _ in d["spans"]:
            gold[s:e] = True
        red = np.zeros(len(d["text"]), dtype=bool)
        for _, s, e in pred:
            red[s:e] = True
        tp_chars += int((gold & red).sum())
        pred_chars += int(red.sum())
        leak = False
        for s, e, _ in d["spans"]:
            total += 1
            cover = red[s:e].mean()
            found += cover >= 0.8
            leak |= cover == 0
        if d["spans"]:
            with_values += 1
            leaks += leak
        else:
            neg_docs += 1
            neg_flagged += bool(pred)
    return {"recall": found / max(total, 1), "char_precision": tp_chars / max(pred_chars, 1),
            "leak_share": leaks / max(with_values, 1), "negatives_flagged": neg_flagged / max(neg_docs, 1)}


def raw_logits(model, docs):
    model.eval()
    out = []
    with torch.no_grad():
        for d in docs:
            ids = torch.tensor([d["ids"]])
            out.append(model.logits(ids, torch.ones_like(ids))[0].numpy().astype(np.float64))
    return out


def log_probs(z, temp, o_bias):
    z = z / temp
    z[:, 0] += o_bias
    z = z - z.max(1, keepdims=True)
    return z - np.log(np.exp(z).sum(1, keepdims=True))


def predict(model, docs, threshold):
    t, b = float(model.temperature), float(model.o_bias)
    return [entities(log_probs(z.copy(), t, b), d["cspans"], threshold)
            for z, d in zip(raw_logits(model, docs), docs)]


def calibrate(model, groups, threshold=0.9):
    """Picks temperature and "O" bias so that the default threshold balances
    recall and character precision (their weighted harmonic mean, precision
    counted twice, since a wrong label costs the user on every turn). With
    several groups of documents (generated, hand-written) each group's mean
    counts equally, so a small hand-written set is not drowned out. The
    share of texts without personal data that get a label is not part of
    the objective: weighed in (as a factor of the texts left alone) it chose
    the most cautious setting, which on the hand-written set through the
    detector found 0.78 of the values instead of 0.87 to label 0.8 % of
    the texts without personal data instead of 4.7 %; the detector's own
    filters already take away most of what the model alone labels there."""
    zs = [raw_logits(model, docs) for docs in groups]
    best = None
    for temp in (0.2, 0.3, 0.5, 0.7, 1.0):
        for ob in (-6.0, -4.5, -3.0, -2.0, -1.0, 0.0, 1.5, 3.0, 4.5):
            fs, stats = [], []
            for docs, gz in zip(groups, zs):
                preds = [entities(log_probs(z.copy(), temp, ob), d["cspans"], threshold)
                         for z, d in zip(gz, docs)]
                s = score(docs, preds)
                p, r = s["char_precision"], s["recall"]
                fs.append(3 * p * r / (2 * r + p) if p + r else 0.0)
                stats.append(s)
            f = sum(fs) / len(fs)
            print(f"calibrate temp={temp} o_bias={ob} {json.dumps(stats)} f={f:.4f}", flush=True)
            if best is None or f > best[0]:
                best = (f, temp, ob, stats)
    model.temperature.fill_(best[1])
    model.o_bias.fill_(best[2])
    return best


def load_texts(path, tok):
    """A hand-written set in the evaluation set's format (text, spans in code
    points), for calibration only."""
    docs = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            row = json.loads(line)
            ids, cspans = tok.encode_with_chars(row["text"])
            docs.append({"lang": row["lang"], "kind": row["kind"], "text": row["text"], "ids": ids,
                         "spans": [(sp["start"], sp["end"], sp["type"]) for sp in row["spans"]],
                         "cspans": cspans})
    return docs


def load_onnx_weights(model, path):
    """Starts from a shipped model's weights: named initializers map to their
    parameters; the exporter stores each Linear weight transposed under a
    generated name, in the order the graph multiplies by them."""
    import onnx
    from onnx import numpy_helper
    m = onnx.load(path)
    inits = {i.name: numpy_helper.to_array(i) for i in m.graph.initializer}
    if "emb" in inits:
        raise SystemExit(f"{path} is an inference graph, whose input layer cannot be taken apart "
                         "again; continue from its checkpoint (--init-checkpoint) instead")
    state = model.state_dict()
    for name in state:
        if name in inits:
            state[name] = torch.from_numpy(inits[name].copy()).to(state[name].dtype)
    linears = ["inp"] + [f"blocks.{i}.{w}" for i in range(len(model.blocks)) for w in ("up", "down")] + ["out"]
    matmul_weights = [n.input[1] for n in m.graph.node if n.op_type == "MatMul" and n.input[1] in inits]
    if len(matmul_weights) != len(linears):
        raise SystemExit(f"{path}: {len(matmul_weights)} MatMul weights for {len(linears)} linear layers")
    for lin, w in zip(linears, matmul_weights):
        state[lin + ".weight"] = torch.from_numpy(inits[w].T.copy())
    model.load_state_dict(state)
    model.temperature.fill_(1.0)
    model.o_bias.fill_(0.0)


def carry_over(old_model, old_tok, new_tok):
    """A tagger for a new vocabulary that keeps everything the old one learnt:
    all layers but the token embedding are copied, and each new token starts
    as the mean embedding of the old tokens its bytes encode to. The byte
    features come from the new vocabulary's own table."""
    model = Tagger(len(new_tok.vocab), byte_table(new_tok.vocab))
    state = model.state_dict()
    for name, value in old_model.state_dict().items():
        if name not in ("tok.weight", "table"):
            state[name] = value
    old_emb = old_model.tok.weight.detach()
    emb = state["tok.weight"]
    for token, i in new_tok.vocab.items():
        old_id = old_tok.vocab.get(token)
        if old_id is not None:
            emb[i] = old_emb[old_id]
            continue
        pieces = [old_tok.vocab.get(p, 0) for p in old_tok._bpe(token)]
        emb[i] = old_emb[pieces].mean(0)
    model.load_state_dict(state)
    return model


def calibration_groups(a, tok, dev_docs):
    generated = dev_docs + (load(a.calibration_negatives, tok) if a.calibration_negatives else [])
    if not a.calibration_texts:
        return [generated]
    return [generated, load_texts(a.calibration_texts, tok)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--train", required=True)
    ap.add_argument("--dev", required=True)
    ap.add_argument("--tokenizer", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--work", default=None, help="checkpoints and snapshot exports")
    ap.add_argument("--minutes", type=float, default=60.0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--lr", type=float, default=3e-3)
    ap.add_argument("--dev-limit", type=int, default=400)
    ap.add_argument("--resume", action="store_true",
                    help="continue from the saved checkpoint instead of a fresh model")
    ap.add_argument("--init-onnx", default=None,
                    help="start from the weights of an exported model with the same tokenizer and shape")
    ap.add_argument("--init-checkpoint", default=None,
                    help="start from a saved state (the shipped model's is training/shipped_checkpoint.pt)")
    ap.add_argument("--grow", type=int, default=0, help="add this many identity-initialised blocks")
    ap.add_argument("--keep-calibration", action="store_true",
                    help="with --export-only: export with the checkpoint's own temperature and bias")
    ap.add_argument("--init-tokenizer", default=None,
                    help="the tokenizer of --init-onnx when it differs from --tokenizer: the weights "
                         "carry over and new tokens start from the old tokens they are made of")
    ap.add_argument("--train-limit", type=int, default=None, help="read only this many documents")
    ap.add_argument("--calibration-negatives", default=None,
                    help="texts without personal data added to the development set for calibration "
                         "(calibration_negatives.py)")
    ap.add_argument("--calibration-texts", default=None,
                    help="a hand-written set in the evaluation format (calibration/calibration.jsonl), "
                         "weighed as much as the generated development set in calibration")
    ap.add_argument("--export-only", action="store_true",
                    help="calibrate and export the saved checkpoint without training")
    a = ap.parse_args()
    torch.manual_seed(a.seed)
    torch.set_num_threads(a.threads)
    rnd = random.Random(a.seed)
    work = a.work or os.path.join(os.path.dirname(a.out), "work")
    os.makedirs(work, exist_ok=True)

    t0 = time.time()
    tok = Tokenizer.load(a.tokenizer)
    if a.export_only:
        state = torch.load(a.init_checkpoint or os.path.join(work, "checkpoint.pt"), weights_only=True)
        model = Tagger(len(tok.vocab), byte_table(tok.vocab), blocks=Tagger.block_count(state))
        model.load_state_dict(state)
        if not a.keep_calibration:
            dev_docs = load(a.dev, tok, a.dev_limit)
            best = calibrate(model, calibration_groups(a, tok, dev_docs))
            print(f"chosen temperature={best[1]} o_bias={best[2]} dev={json.dumps(best[3])}", flush=True)
        export_onnx(model, a.out, a.tokenizer)
        return
    train_docs = load(a.train, tok, a.train_limit)
    dev_docs = load(a.dev, tok, a.dev_limit)
    seqs = sequences(train_docs)
    ntok = sum(len(s[0]) for s in seqs)
    print(f"loaded {len(train_docs)} docs, {len(seqs)} sequences, {ntok} tokens in "
          f"{time.time() - t0:.0f}s", flush=True)

    model = Tagger(len(tok.vocab), byte_table(tok.vocab))
    if a.resume:
        state = torch.load(os.path.join(work, "checkpoint.pt"), weights_only=True)
        model = Tagger(len(tok.vocab), byte_table(tok.vocab), blocks=Tagger.block_count(state))
        model.load_state_dict(state)
        model.temperature.fill_(1.0)
        model.o_bias.fill_(0.0)
    elif a.init_onnx and a.init_tokenizer:
        old_tok = Tokenizer.load(a.init_tokenizer)
        old_model = Tagger(len(old_tok.vocab), byte_table(old_tok.vocab))
        load_onnx_weights(old_model, a.init_onnx)
        model = carry_over(old_model, old_tok, tok)
    elif a.init_onnx:
        load_onnx_weights(model, a.init_onnx)
    elif a.init_checkpoint:
        state = torch.load(a.init_checkpoint, weights_only=True)
        model = Tagger(len(tok.vocab), byte_table(tok.vocab), blocks=Tagger.block_count(state))
        model.load_state_dict(state)
        model.temperature.fill_(1.0)
        model.o_bias.fill_(0.0)
    if a.grow:
        model.grow(a.grow)
    print(f"parameters: {sum(p.numel() for p in model.parameters())}", flush=True)
    opt = torch.optim.AdamW(model.parameters(), lr=a.lr, weight_decay=0.01)
    budget = a.minutes * 60.0
    start = time.time()
    step, seen, epoch = 0, 0, 0
    last_report = last_snapshot = start
    done = False
    while not done:
        epoch += 1
        for idx in batches(seqs, rnd):
            elapsed = time.time() - start
            # A STOP file in the work directory ends training early (the
            # model is still calibrated and exported).
            if elapsed > budget or (step % 50 == 0 and os.path.exists(os.path.join(work, "STOP"))):
                done = True
                break
            frac = elapsed / budget
            warm = min(1.0, (step + 1) / 30)
            lr = a.lr * warm * (0.05 + 0.95 * 0.5 * (1 + math.cos(math.pi * frac)))
            for g in opt.param_groups:
                g["lr"] = lr
            model.train()
            ids, mask, lab = tensors(seqs, idx)
            z = model.logits(ids, mask)
            loss = torch.nn.functional.cross_entropy(z.reshape(-1, len(LABELS)), lab.reshape(-1),
                                                     ignore_index=-100)
            opt.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(model.parameters(), 1.0)
            opt.step()
            step += 1
            seen += int(mask.sum())
            now = time.time()
            if now - last_report > 60:
                print(f"epoch {epoch} step {step} loss {loss.item():.4f} lr {lr:.5f} "
                      f"tokens/s {seen / (now - start):.0f} elapsed {(now - start) / 60:.1f}m",
                      flush=True)
                last_report = now
            if now - last_snapshot > 600:
                torch.save(model.state_dict(), os.path.join(work, "checkpoint.pt"))
                s = score(dev_docs[:300], predict(model, dev_docs[:300], 0.9))
                print(f"snapshot dev300 {json.dumps(s)}", flush=True)
                last_snapshot = time.time()
    torch.save(model.state_dict(), os.path.join(work, "checkpoint.pt"))
    print(f"trained {step} steps, {epoch} epochs, {seen} tokens in {(time.time() - start) / 60:.1f}m",
          flush=True)
    best = calibrate(model, calibration_groups(a, tok, dev_docs))
    print(f"chosen temperature={best[1]} o_bias={best[2]} dev={json.dumps(best[3])}", flush=True)
    torch.save(model.state_dict(), os.path.join(work, "checkpoint.pt"))
    export_onnx(model, a.out, a.tokenizer)
    print(f"exported to {a.out}; total {(time.time() - t0) / 60:.1f}m", flush=True)


if __name__ == "__main__":
    main()
