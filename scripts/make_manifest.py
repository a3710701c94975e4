#!/usr/bin/env python3
"""Writes manifest.json for a model folder, so that the folder can be
published for `corvane download-model URL`: the weights and the four small
files, each with its size and SHA-256, and optionally the address the model
is published at (only for a manifest shipped beside the executable)."""
import argparse
import hashlib
import json
import os
import sys

SMALL_FILES = ["tokenizer.json", "config.json", "viterbi_calibration.json",
               "onnx/model_quantized.onnx"]
WEIGHTS = "onnx/model_quantized.onnx_data"


def describe(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return os.path.getsize(path), digest.hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("model_dir")
    parser.add_argument("--url", help="address the model is published at (https://...)")
    args = parser.parse_args()
    size, sha = describe(os.path.join(args.model_dir, WEIGHTS))
    manifest = {"weights_file": WEIGHTS, "weights_size": size, "weights_sha256": sha,
                "files": []}
    for name in SMALL_FILES:
        file_size, file_sha = describe(os.path.join(args.model_dir, name))
        manifest["files"].append({"path": name, "size": file_size, "sha256": file_sha})
    if args.url:
        manifest["download_url"] = args.url
    with open(os.path.join(args.model_dir, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
