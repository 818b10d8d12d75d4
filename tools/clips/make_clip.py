#!/usr/bin/env python3
"""Makes one lesson clip: picture slides with motion and a narration, as VP9 + Opus WebM.

    make_clip.py CLIPS_JSON CLIP_NAME OUT.webm QUILLO_BAKE

The slides and the words come from the lesson's clips.json (assets/content/lesson). Each slide's
sentence is spoken by festival's us-slt-hts voice (text2wave), and the slide shows for as long as
its sentence takes, with a short breath before and a pause after, so the words never run ahead of
the pictures. Each slide's emoji (or drawing) is drawn in colour by the project's bake tool
(ffmpeg's drawtext cannot draw colour emoji); the motion, the captions and the muxing are ffmpeg's. Same content, same bytes: single-threaded encoders, bit-exact flags, no dates in
the file.
"""
import json
import os
import subprocess
import sys
import tempfile
import wave

FONT = "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf"
FONT_REGULAR = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"
W, H, RATE = 1280, 720, 25
PICTURE = 440  # side of a slide's picture, in pixels
LEAD, TAIL = 0.4, 0.8  # seconds of quiet before and after a slide's sentence


def run(cmd):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        sys.exit("make_clip: %s failed:\n%s" % (cmd[0], r.stderr[-2000:]))


def escape(t):
    # drawtext's own quoting: backslash, colon, quote and percent are special.
    return t.replace("\\", "\\\\").replace(":", "\\:").replace("'", "\u2019").replace("%", "\\%")


def main():
    if len(sys.argv) < 5:
        sys.exit("usage: make_clip.py CLIPS_JSON CLIP_NAME OUT.webm QUILLO_BAKE...")
    # The bake's command may start with an emulator (a cross build runs its own tools so).
    content_path, clip, out = sys.argv[1:4]
    bake = sys.argv[4:]
    content = json.load(open(content_path, encoding="utf-8"))
    clip_info = content["clips"][clip]
    slides = clip_info["slides"]
    with tempfile.TemporaryDirectory() as tmp:
        # Each sentence on its own; a slide lasts as long as its sentence, in whole video frames.
        wavs, lengths = [], []
        for k, s in enumerate(slides):
            said = os.path.join(tmp, "say%d.txt" % k)
            with open(said, "w", encoding="utf-8") as f:
                f.write(s["say"])
            wav = os.path.join(tmp, "say%d.wav" % k)
            run(["text2wave", "-eval", "(voice_cmu_us_slt_arctic_hts)", "-o", wav, said])
            with wave.open(wav) as w:
                spoken = w.getnframes() / float(w.getframerate())
            wavs.append(wav)
            lengths.append(round((LEAD + spoken + TAIL) * RATE) / RATE)
        # A clip with a least length (the intro closes itself at 15 s) holds its last slide.
        least = float(clip_info.get("seconds", 0))
        if sum(lengths) < least:
            lengths[-1] += round((least - sum(lengths)) * RATE) / RATE
        seconds = sum(lengths)

        inputs, filters = [], []
        n = len(slides)
        for k, s in enumerate(slides):
            inputs += ["-f", "lavfi", "-i", "color=c=%s:s=%dx%d:r=%d:d=%.3f" % (s["sky"], W, H, RATE, lengths[k])]
        for k, s in enumerate(slides):
            # The slide's picture: its emoji (or the bake's drawing) in colour, drifting slowly.
            png = os.path.join(tmp, "slide%d.png" % k)
            art = ["--landmark", s["draw"]] if "draw" in s else ["--emoji", s["emoji"]]
            run([*bake] + art + ["--png", png, "--side", str(PICTURE)])
            inputs += ["-loop", "1", "-framerate", str(RATE), "-t", "%.3f" % lengths[k], "-i", png]
            filters.append("[%d:v]format=rgba[e%d]" % (n + k, k))
        for k, s in enumerate(slides):
            caption = escape(s["caption"])
            # A light band sweeps across, the picture drifts, the caption slides in from the right.
            filters.append(
                "[%d:v][e%d]overlay=x='%d+t*24':y='40-t*4'[p%d]" % (k, k, (W - PICTURE) // 2 - 40, k))
            filters.append(
                "[p%d]drawbox=x='mod(t*260+%d,%d)-200':y=0:w=200:h=%d:color=white@0.12:t=fill,"
                "drawbox=x=0:y=%d:w=%d:h=170:color=black@0.35:t=fill,"
                "drawtext=fontfile=%s:text='%s':fontsize=64:fontcolor=white:"
                "x='max((w-tw)/2, w-(t*900))':y=%d,"
                "drawtext=fontfile=%s:text='Window to the World':fontsize=34:fontcolor=white@0.85:x=40:y=36,"
                "drawtext=fontfile=%s:text='%d / %d':fontsize=30:fontcolor=white@0.85:x=w-tw-40:y=40,"
                "setsar=1[v%d]" % (k, 300 * k, W + 200, H, H - 230, W, FONT, caption, H - 195, FONT_REGULAR,
                                   FONT_REGULAR, k + 1, len(slides), k))
        for k in range(n):
            inputs += ["-i", wavs[k]]
            # The sentence after a breath, then quiet to the slide's end.
            filters.append("[%d:a]aresample=48000,aformat=channel_layouts=mono,adelay=%d:all=1,apad,"
                           "atrim=0:%.3f,asetpts=N/SR/TB[a%d]" % (2 * n + k, int(LEAD * 1000), lengths[k], k))
        concat = "".join("[v%d]" % k for k in range(len(slides))) + "concat=n=%d:v=1:a=0[v]" % len(slides)
        filters.append(concat)
        filters.append("".join("[a%d]" % k for k in range(n)) + "concat=n=%d:v=0:a=1[a]" % n)
        tmp_out = out + ".part.webm"
        os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
        run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"] + inputs +
            ["-filter_complex", ";".join(filters), "-map", "[v]", "-map", "[a]", "-t", "%.3f" % seconds,
             "-c:v", "libvpx-vp9", "-b:v", "900k", "-deadline", "good", "-cpu-used", "4", "-row-mt", "0",
             "-threads", "1", "-g", "50", "-auto-alt-ref", "0", "-lag-in-frames", "0", "-c:a", "libopus", "-b:a", "64k", "-ac", "1",
             "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact",
             tmp_out])
        os.replace(tmp_out, out)


if __name__ == "__main__":
    main()
