#!/usr/bin/env python3
"""Cuts the pronouncing dictionary to the words the cards use (every pronunciation of each).

A card word missing from the dictionary is listed and left out: its card shows no microphone.
"""
import argparse
import glob
import json
import os
import re
import sys


def words_of(text):
    return [w for w in re.split(r"[^a-z']+", text.lower()) if w]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cards", required=True)
    ap.add_argument("--dict", required=True)
    ap.add_argument("--extra", action="append", default=[])
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    wanted = set()
    for path in sorted(glob.glob(os.path.join(a.cards, "*.json"))):
        with open(path, encoding="utf-8") as f:
            for card in json.load(f).get("cards", []):
                wanted.update(words_of(card.get("say", card.get("word", ""))))
    lines, found = [], set()
    sources = []
    for path in [a.dict] + a.extra:
        with open(path, encoding="utf-8") as f:
            sources += [l for l in f if l.strip() and not l.startswith("#")]
    if True:
        for line in sources:
            head = line.split(" ", 1)[0]
            base = head.split("(", 1)[0]
            if base in wanted:
                lines.append(line if line.endswith("\n") else line + "\n")
                found.add(base)
    missing = sorted(wanted - found)
    if missing:
        print("cut_dict: not in the dictionary, no microphone on their cards: " + ", ".join(missing), file=sys.stderr)
    tmp = a.out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.writelines(sorted(lines))
    os.replace(tmp, a.out)


if __name__ == "__main__":
    main()
