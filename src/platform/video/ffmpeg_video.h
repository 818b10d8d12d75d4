#pragma once
// Clips decoded with FFmpeg's libraries on a decoder thread that runs a few frames ahead; the
// main thread only picks the frame for the clock and hands sound to the output.

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// An output that plays 16-bit stereo sound through SDL, or only counts it where no device is.
class SdlAudioOutput : public AudioOutput {
 public:
  SdlAudioOutput(bool use_device, std::function<void(const std::string&)> log);
  ~SdlAudioOutput() override;
  void play() override;
  void pause() override;
  bool playing() const override { return playing_; }

  // Interleaved stereo samples at `rate` Hz; dropped while paused.
  void push(const int16_t* samples, size_t frames, int rate);
  // Sample frames handed over since the output was made.
  uint64_t frames_given() const { return given_; }
  int rate() const { return rate_; }

 private:
  bool open_device(int rate);
  bool use_device_;
  std::function<void(const std::string&)> log_;
  unsigned device_ = 0;
  int rate_ = 0;
  bool playing_ = false;
  bool device_failed_ = false;
  uint64_t given_ = 0;
};

}  // namespace quillo
