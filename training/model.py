#!/usr/bin/python3
"""The token classifier: linear in the text length, no self-attention.

Each token is seen twice: through a learned embedding of its id, and through
the bytes it stands for, looked up in a constant [vocabulary, MAX_BYTES]
table (at export both become one table of input vectors) (so rare or unseen words still have a shape: case,
digits, '@', script). A stack of dilated depthwise convolutions then mixes
about 62 tokens of context on each side. The output is log-probabilities per
BIOES label, so the engine's Viterbi search sums log-probabilities and its
softmax gives back the probabilities.
"""

import json

import torch
from torch import nn

TYPES = ["private_person", "private_email", "private_phone", "private_address", "private_date",
         "account_number", "private_url", "secret"]
LABELS = ["O"] + [f"{p}-{t}" for t in TYPES for p in "BIES"]
LABEL_ID = {n: i for i, n in enumerate(LABELS)}
MAX_BYTES = 12  # bytes of a token the character features see
DILATIONS = [1, 2, 4, 8, 16]  # the blocks of a new tagger
# Blocks added to a trained tagger (train.py --grow) refine local context.
GROWN_DILATIONS = [1, 2, 4]


def byte_table(vocab):
    """[V, MAX_BYTES] int64: byte value + 1 of each token position, 0 beyond its end."""
    from bpe import from_byte_level, SPECIAL_TOKENS
    table = torch.zeros(len(vocab), MAX_BYTES, dtype=torch.long)
    for tok, i in vocab.items():
        if tok in SPECIAL_TOKENS:
            continue
        data = from_byte_level(tok)[:MAX_BYTES]
        for k, b in enumerate(data):
            table[i, k] = b + 1
    return table


class Block(nn.Module):
    def __init__(self, h, dilation, kernel=5):
        super().__init__()
        self.dw = nn.Conv1d(h, h, kernel, padding=dilation * (kernel // 2), dilation=dilation, groups=h)
        self.norm = nn.LayerNorm(h)
        self.up = nn.Linear(h, h)
        self.down = nn.Linear(h, h)

    def forward(self, x):  # x: [B, T, H]
        y = self.dw(x.transpose(1, 2)).transpose(1, 2)
        y = self.down(torch.nn.functional.gelu(self.up(self.norm(y))))
        return x + y


class Tagger(nn.Module):
    def __init__(self, vocab_size, table, hidden=96, tok_dim=64, byte_dim=16, blocks=len(DILATIONS)):
        super().__init__()
        self.register_buffer("table", table, persistent=True)
        self.tok = nn.Embedding(vocab_size, tok_dim)
        self.byte = nn.Embedding(257, byte_dim)
        self.inp = nn.Linear(tok_dim + MAX_BYTES * byte_dim, hidden)
        self.blocks = nn.ModuleList([Block(hidden, d) for d in (DILATIONS + GROWN_DILATIONS)[:blocks]])
        self.norm = nn.LayerNorm(hidden)
        self.out = nn.Linear(hidden, len(LABELS))
        # Calibration applied at export: logits / temperature, plus a bias on "O".
        self.register_buffer("temperature", torch.tensor(1.0))
        self.register_buffer("o_bias", torch.tensor(0.0))

    def grow(self, n):
        """Adds n blocks that start as the identity (their output layer is
        zero), so the grown tagger begins as the trained one."""
        for _ in range(n):
            d = (DILATIONS + GROWN_DILATIONS)[len(self.blocks)]
            blk = Block(self.norm.normalized_shape[0], d)
            nn.init.zeros_(blk.down.weight)
            nn.init.zeros_(blk.down.bias)
            self.blocks.append(blk)

    @staticmethod
    def block_count(state):
        return len({k.split(".")[1] for k in state if k.startswith("blocks.")})

    def logits(self, ids, mask):
        b = self.byte(self.table[ids])  # [B, T, K, D]
        b = b.reshape(b.shape[0], b.shape[1], -1)
        x = torch.cat([self.tok(ids), b], dim=-1)
        x = self.inp(x) * mask.unsqueeze(-1).to(x.dtype)
        for blk in self.blocks:
            x = blk(x)
        return self.out(self.norm(x))

    def forward(self, input_ids, attention_mask):
        z = self.logits(input_ids, attention_mask) / self.temperature
        bias = torch.zeros(len(LABELS), dtype=z.dtype)
        bias[0] = 1.0
        z = z + bias * self.o_bias
        return torch.log_softmax(z, dim=-1)


class InferenceTagger(nn.Module):
    """The graph the engine runs: the same function as a trained Tagger,
    rearranged so that ONNX Runtime computes it in less than half the time.

    - The input layer depends on the token id alone, so it becomes one
      [V, H] table: a single gather instead of two gathers, a concat and a
      matrix product.
    - Activations stay channels-first [B, H, T], which the depthwise
      convolutions need, so only the input and the output are transposed.
    - Layer norm is written out with its means as products with a [1, H]
      row of 1/H (the runtime's fused layer norm runs on one thread and
      slowly at this width, and a reduction would be fused back into it);
      its scale and shift are folded into the linear layer that follows.
    - The calibration (temperature, bias on "O") is folded into the output
      layer.
    Outputs match the Tagger to within float rounding (checked at export).
    """

    def __init__(self, t):
        super().__init__()
        with torch.no_grad():
            vocab = t.tok.num_embeddings
            b = t.byte(t.table).reshape(vocab, -1)
            self.register_buffer("emb", t.inp(torch.cat([t.tok.weight, b], -1)).contiguous())
            self.dilations = []
            for i, blk in enumerate(t.blocks):
                g, beta = blk.norm.weight, blk.norm.bias
                self.register_buffer(f"dw{i}", blk.dw.weight.clone())
                self.register_buffer(f"dwb{i}", blk.dw.bias.clone())
                self.register_buffer(f"up{i}", (blk.up.weight * g[None, :]).contiguous())
                self.register_buffer(f"upb{i}", (blk.up.weight @ beta + blk.up.bias)[:, None].contiguous())
                self.register_buffer(f"down{i}", blk.down.weight.clone())
                self.register_buffer(f"downb{i}", blk.down.bias[:, None].clone())
                self.dilations.append((blk.dw.dilation[0], blk.dw.padding[0]))
            g, beta = t.norm.weight, t.norm.bias
            wo = t.out.weight * g[None, :] / t.temperature
            bo = (t.out.weight @ beta + t.out.bias) / t.temperature
            bo[0] += t.o_bias
            self.register_buffer("wo", wo.contiguous())
            self.register_buffer("bo", bo[:, None].contiguous())
            hidden = self.emb.shape[1]
            self.register_buffer("avg", torch.full((1, hidden), 1.0 / hidden))
        self.eps = t.norm.eps
        self.hidden = hidden

    def norm(self, y):  # [B, H, T], normalised over H
        d = y - self.avg @ y
        return d / torch.sqrt(self.avg @ (d * d) + self.eps)

    def forward(self, input_ids, attention_mask):
        x = self.emb[input_ids] * attention_mask.unsqueeze(-1).to(self.emb.dtype)
        x = x.transpose(1, 2)
        for i, (dilation, pad) in enumerate(self.dilations):
            y = torch.nn.functional.conv1d(x, getattr(self, f"dw{i}"), getattr(self, f"dwb{i}"),
                                           padding=pad, dilation=dilation, groups=self.hidden)
            y = getattr(self, f"up{i}") @ self.norm(y) + getattr(self, f"upb{i}")
            y = getattr(self, f"down{i}") @ torch.nn.functional.gelu(y) + getattr(self, f"downb{i}")
            x = x + y
        z = self.wo @ self.norm(x) + self.bo
        return torch.log_softmax(z.transpose(1, 2), dim=-1)


def export_onnx(model, out_dir, vocab_json_path):
    """Writes the model directory the engine loads."""
    import hashlib
    import os
    import shutil
    import onnx

    model.eval()
    fast = InferenceTagger(model).eval()
    gen = torch.Generator().manual_seed(0)
    ids = torch.randint(0, model.tok.num_embeddings, (1, 2000), generator=gen)
    mask = torch.ones_like(ids)
    with torch.no_grad():
        diff = (model(ids, mask) - fast(ids, mask)).abs().max().item()
    if diff > 1e-3:
        raise SystemExit(f"inference graph differs from the trained model by {diff}")
    os.makedirs(os.path.join(out_dir, "onnx"), exist_ok=True)
    tmp = os.path.join(out_dir, "onnx", "tmp_export.onnx")
    ids, mask = ids[:, :37], mask[:, :37]
    with torch.no_grad():
        torch.onnx.export(fast, (ids, mask), tmp, input_names=["input_ids", "attention_mask"],
                          output_names=["logits"], opset_version=17,
                          dynamic_axes={"input_ids": {0: "batch", 1: "sequence"},
                                        "attention_mask": {0: "batch", 1: "sequence"},
                                        "logits": {0: "batch", 1: "sequence"}})
    m = onnx.load(tmp)
    os.remove(tmp)
    graph_path = os.path.join(out_dir, "onnx", "model_quantized.onnx")
    weights_path = graph_path + "_data"
    if os.path.exists(weights_path):
        os.remove(weights_path)
    m.producer_name = "corvane-training"
    onnx.save_model(m, graph_path, save_as_external_data=True, all_tensors_to_one_file=True,
                    location=os.path.basename(weights_path), size_threshold=1024)
    shutil.copyfile(vocab_json_path, os.path.join(out_dir, "tokenizer.json"))

    def write_json(name, value):
        with open(os.path.join(out_dir, name), "w", encoding="utf-8") as f:
            json.dump(value, f, ensure_ascii=False, indent=1)
            f.write("\n")

    write_json("config.json", {"model_type": "corvane-token-classifier",
                               "id2label": {str(i): n for i, n in enumerate(LABELS)}})
    names = ["transition_bias_background_stay", "transition_bias_background_to_start",
             "transition_bias_inside_to_continue", "transition_bias_inside_to_end",
             "transition_bias_end_to_background", "transition_bias_end_to_start"]
    write_json("viterbi_calibration.json",
               {"operating_points": {"default": {"biases": {n: 0.0 for n in names}}},
                "temperature": float(model.temperature), "o_bias": float(model.o_bias)})
    with open(weights_path, "rb") as f:
        weights = f.read()
    write_json("manifest.json", {"weights_file": "onnx/model_quantized.onnx_data",
                                 "weights_size": len(weights),
                                 "weights_sha256": hashlib.sha256(weights).hexdigest()})
