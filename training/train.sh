#!/usr/bin/env bash
# Retrains the bundled PII model from nothing with fixed seeds: generates the
# corpus, trains the tokenizer and the tagger, calibrates it and writes the
# model directory (default: pii_model/ at the repository root).
# Needs Debian's python3-torch and python3-onnx for /usr/bin/python3, and
# Node.js with `npm ci` run here. About 80 minutes on 2 cores.
#   training/train.sh [--minutes 60] [--out DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
minutes=60
out="$root/pii_model"
train_docs=60000
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) minutes=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --docs) train_docs=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
py=/usr/bin/python3
work="$here/work"
mkdir -p "$work"
cd "$here"
[ -d node_modules/@faker-js/faker ] || npm ci --silent
echo "$(date -u +%T) generating corpus"
node generate.mjs --count "$train_docs" --seed 1 > "$work/generated.jsonl"
# The hand-written calibration texts, their values drawn anew, less a
# held-out part that calibration uses instead.
node handwritten.mjs --in calibration/calibration.jsonl --variants 30 --negative-copies 6 --seed 1 \
  > "$work/handwritten.jsonl"
node handwritten.mjs --in calibration/calibration.jsonl --held-out > "$work/held_out.jsonl"
cat "$work/generated.jsonl" "$work/handwritten.jsonl" > "$work/train.jsonl"
node generate.mjs --count 2000 --seed 2 > "$work/dev.jsonl"
$py calibration_negatives.py "$work/calibration_negatives.jsonl" --count 300 --seed 5
echo "$(date -u +%T) training tokenizer"
$py bpe.py train --corpus "$work/generated.jsonl" --limit 10000 --vocab-size 8000 --out "$work/tokenizer.json"
echo "$(date -u +%T) training model for $minutes minutes"
$py train.py --train "$work/train.jsonl" --dev "$work/dev.jsonl" --tokenizer "$work/tokenizer.json" \
  --out "$out" --work "$work" --minutes "$minutes" --seed 1 \
  --calibration-negatives "$work/calibration_negatives.jsonl" \
  --calibration-texts "$work/held_out.jsonl"
echo "$(date -u +%T) done: $out"
