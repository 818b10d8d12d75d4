#pragma once
// A video double: clips of generated frames whose time follows the frame time it is given.

#include <map>
#include <string>
#include <vector>

#include "platform/video/video.h"

namespace quillo {

class FakeAudioOutput : public AudioOutput {
 public:
  void play() override { playing_ = true; }
  void pause() override { playing_ = false; }
  bool playing() const override { return playing_; }

 private:
  bool playing_ = false;
};

struct FakeClip {
  double length = 10;          // seconds
  int prepare_updates = 1;     // updates before it is prepared; -1: never
  int width = 64, height = 36;
  double fps = 10;
};

class FakeVideo : public Video {
 public:
  // Clips that exist; any other name fails to prepare.
  void add_clip(const std::string& name, FakeClip clip = {}) { clips_[name] = clip; }
  std::unique_ptr<VideoPlayer> make_player() override;
  std::unique_ptr<AudioOutput> make_audio_output() override { return std::make_unique<FakeAudioOutput>(); }

  // Every clip any player was asked to prepare, in order.
  const std::vector<std::string>& prepared_clips() const { return asked_; }

 private:
  friend class FakeVideoPlayer;
  std::map<std::string, FakeClip> clips_;
  std::vector<std::string> asked_;
};

}  // namespace quillo
