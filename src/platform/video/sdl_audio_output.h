#pragma once
// Sound for clips: 16-bit stereo through an SDL audio device, opened on the first sound, or
// only counted where no device is (headless runs, tests).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/video/video.h"

namespace quillo {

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
