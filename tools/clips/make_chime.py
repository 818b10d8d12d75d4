#!/usr/bin/env python3
"""Makes a short chime from a list of notes, as Ogg Vorbis.

    make_chime.py CHIME_JSON OUT.ogg

Each note is a bell-like tone (the fundamental and two soft overtones) that strikes at once and
fades away; the notes are laid over each other at their start times. ffmpeg makes the tones,
mixes and encodes them. Same notes, same bytes: bit-exact flags, a fixed stream number, no tags.
"""
import json
import os
import subprocess
import sys

RATE = 48000


def run(cmd):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        sys.exit("make_chime: %s failed:\n%s" % (cmd[0], r.stderr[-2000:]))


def main():
    source, out = sys.argv[1:3]
    chime = json.load(open(source, encoding="utf-8"))
    total = float(chime["seconds"])
    notes = chime["notes"]
    if not notes:
        sys.exit("make_chime: %s has no notes" % source)
    inputs, filters = [], []
    k = 0
    for n, note in enumerate(notes):
        hz, at, length = float(note["hz"]), float(note["at"]), float(note["seconds"])
        parts = []
        # The overtones fade faster than the fundamental: a struck bar, not an organ.
        for mult, level, decay in ((1, 1.0, 5.0), (2, 0.35, 9.0), (3, 0.12, 14.0)):
            inputs += ["-f", "lavfi", "-i", "sine=frequency=%.3f:sample_rate=%d:duration=%.3f" % (hz * mult, RATE, length)]
            filters.append("[%d:a]volume='%.3f*exp(-%.1f*t)*min(1,t*200)':eval=frame[t%d]" % (k, level, decay, k))
            parts.append("[t%d]" % k)
            k += 1
        delay = int(round(at * 1000))
        filters.append("%samix=inputs=%d:normalize=0,adelay=%d:all=1[n%d]" % ("".join(parts), len(parts), delay, n))
    # ffmpeg's sine source is at 1/8 of full scale: 8 brings the notes back to the chime's volume.
    mix = "".join("[n%d]" % n for n in range(len(notes)))
    filters.append("%samix=inputs=%d:normalize=0,volume=%.3f,apad,atrim=0:%.3f,afade=t=out:st=%.3f:d=0.2[a]" % (
        mix, len(notes), 8 * float(chime.get("volume", 0.8)) / len(notes) * 1.6, total, max(0.0, total - 0.2)))
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    part = out + ".part.ogg"
    run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"] + inputs +
        ["-filter_complex", ";".join(filters), "-map", "[a]", "-ac", "1", "-ar", str(RATE),
         "-c:a", "libvorbis", "-q:a", "5", "-serial_offset", "1001", "-map_metadata", "-1",
         "-fflags", "+bitexact", "-flags:a", "+bitexact", part])
    os.replace(part, out)


if __name__ == "__main__":
    main()
