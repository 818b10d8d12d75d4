#pragma once
// Clips decoded with FFmpeg's libraries on a decoder thread that runs a few frames ahead; the
// main thread only picks the frame for the clock and hands sound to the output.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/video/sdl_audio_output.h"
#include "platform/video/video.h"

namespace quillo {

struct FfmpegVideoOptions {
  // Where packaged clips are looked for: "<folder>/<clip><ext>" for each folder and extension.
  std::vector<std::string> folders;
  std::vector<std::string> extensions{".webm", ".mp4", ".mkv"};
  // Headless runs: the main thread waits for the frame its clock asks for, so every run shows
  // the same frames whatever the machine's speed.
  bool deterministic = false;
  // Sound goes to the system's audio device; off, outputs only count what they were given.
  bool audio_device = true;
  std::function<void(const std::string&)> log;
};

std::unique_ptr<Video> make_ffmpeg_video(FfmpegVideoOptions options);

}  // namespace quillo
