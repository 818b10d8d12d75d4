#!/usr/bin/env python3
"""Renders the card words with voices the app did not bake, for the speaking-practice tests.

The app's own sounds are festival's slt voice; these are flite's other voices, espeak-ng's
English variants, and two child-like voices (pitched up, with some room noise); four more are
held out from tuning (HELD_OUT). Each clip has 0.4 s of quiet before the word and 0.3 s after
it, as a child's answer would. Also silence and
noise alone. Clips are remade only when missing (the tools are deterministic: sox runs in its
repeatable mode), so a second run costs nothing.

    render_voices.py --cards assets/content/vocabulary --out DIR [-j N]

Writes DIR/<voice>/<key>_<k>.wav (k counted from 0 in the category file's order), DIR/quiet/*.wav
and DIR/index.json: {"voices": [...], "held_out": [...], "categories": [{"key", "words": [...]}],
"quiet": [...]}.
"""
import argparse
import concurrent.futures
import glob
import json
import os
import re
import subprocess
import tempfile

# name -> (engine, arguments, sox effects after rendering, noise level or None)
VOICES = {
    "flite_kal": ("flite", ["-voice", "kal16"], [], None),
    "flite_awb": ("flite", ["-voice", "awb"], [], None),
    "flite_rms": ("flite", ["-voice", "rms"], [], None),
    "espeak_us": ("espeak", ["-v", "en-us", "-s", "150"], [], None),
    "espeak_gb": ("espeak", ["-v", "en-gb", "-s", "150"], [], None),
    "child_kal": ("flite", ["-voice", "kal16"], ["pitch", "450", "tempo", "0.95"], 0.006),
    "child_espeak": ("espeak", ["-v", "en-us+f2", "-p", "70", "-s", "140"], ["pitch", "300"], 0.006),
}
# Voices kept apart from the recogniser's tuning: only measured, never tuned on, so the figures
# they give stand for children the tests have not met.
HELD_OUT = {
    "espeak_rp": ("espeak", ["-v", "en-gb-x-rp", "-s", "165"], [], None),
    "espeak_us_m3": ("espeak", ["-v", "en-us+m3", "-s", "135"], [], None),
    "child_espeak_gb": ("espeak", ["-v", "en-gb+f4", "-p", "75", "-s", "145"], ["pitch", "250"], 0.006),
    "child_awb": ("flite", ["-voice", "awb"], ["pitch", "500", "tempo", "0.95"], 0.006),
}
VOICES.update(HELD_OUT)
RATE = 16000


def said(card):
    return card.get("say", card.get("word", "")).replace("\n", " ")


def categories(cards_dir):
    out = []
    for path in sorted(glob.glob(os.path.join(cards_dir, "*.json"))):
        key = re.sub(r"^\d+-", "", os.path.splitext(os.path.basename(path))[0])
        with open(path, encoding="utf-8") as f:
            cards = json.load(f).get("cards", [])
        out.append({"key": key, "words": [c.get("word", "").replace("\n", " ") for c in cards],
                    "said": [said(c) for c in cards]})
    return out


def run(cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def render(voice, text, out):
    if os.path.exists(out):
        return
    engine, args, effects, noise = VOICES[voice]
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "raw.wav")
        if engine == "flite":
            run(["flite"] + args + ["-t", text, "-o", raw])
        else:
            run(["espeak-ng"] + args + ["-w", raw, text])
        clean = os.path.join(tmp, "clean.wav")
        run(["sox", "-R", raw, "-r", str(RATE), "-c", "1", "-b", "16", clean] + effects +
            ["pad", "0.4", "0.3", "norm", "-3"])
        if noise:
            secs = float(subprocess.run(["soxi", "-D", clean], capture_output=True, text=True, check=True).stdout)
            room = os.path.join(tmp, "room.wav")
            run(["sox", "-R", "-n", "-r", str(RATE), "-c", "1", "-b", "16", room, "synth", f"{secs:.3f}",
                 "brownnoise", "vol", str(noise * 4)])
            run(["sox", "-R", "-m", clean, room, out + ".tmp.wav"])
        else:
            os.replace(clean, out + ".tmp.wav")
        os.replace(out + ".tmp.wav", out)


def quiet(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    made = {
        "silence": ["-n", "-r", str(RATE), "-c", "1", "-b", "16", "{out}", "trim", "0", "3"],
        "hiss": ["-n", "-r", str(RATE), "-c", "1", "-b", "16", "{out}", "synth", "3", "whitenoise", "vol", "0.02"],
        "room": ["-n", "-r", str(RATE), "-c", "1", "-b", "16", "{out}", "synth", "3", "brownnoise", "vol", "0.05"],
        "loud_room": ["-n", "-r", str(RATE), "-c", "1", "-b", "16", "{out}", "synth", "3", "pinknoise", "vol", "0.2"],
        # Quiet, then a burst of noise a while in: a door, a chair.
        "bang": ["-n", "-r", str(RATE), "-c", "1", "-b", "16", "{out}", "synth", "0.4", "brownnoise", "vol", "0.5",
                 "pad", "0.8", "1.5"],
        "hum": ["-n", "-r", str(RATE), "-c", "1", "-b", "16", "{out}", "synth", "3", "sine", "100", "vol", "0.1"],
    }
    names = []
    for name, args in made.items():
        out = os.path.join(out_dir, name + ".wav")
        if not os.path.exists(out):
            run(["sox", "-R"] + [a.replace("{out}", out) for a in args])
        names.append(name)
    return names


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cards", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("-j", type=int, default=4)
    a = ap.parse_args()
    cats = categories(a.cards)
    jobs = []
    for voice in VOICES:
        os.makedirs(os.path.join(a.out, voice), exist_ok=True)
        for c in cats:
            for k, text in enumerate(c["said"]):
                jobs.append((voice, text, os.path.join(a.out, voice, f"{c['key']}_{k}.wav")))
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.j)) as pool:
        for f in [pool.submit(render, *j) for j in jobs]:
            f.result()
    index = {"voices": [v for v in VOICES if v not in HELD_OUT], "held_out": list(HELD_OUT), "categories": [{"key": c["key"], "words": c["words"]} for c in cats],
             "quiet": quiet(os.path.join(a.out, "quiet"))}
    tmp = os.path.join(a.out, "index.json.tmp")
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(index, f, ensure_ascii=False, indent=1)
    os.replace(tmp, os.path.join(a.out, "index.json"))


if __name__ == "__main__":
    main()
