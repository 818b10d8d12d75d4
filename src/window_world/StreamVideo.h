#pragma once
// A video player inside a panel: the clip with its sound, a loading indicator, play/pause and a
// progress bar. The lesson's intro clip closes its own panel after 15 seconds.

#include <memory>
#include <string>

#include "platform/scene/component.h"
#include "platform/video/video.h"

namespace quillo {

class StreamVideo : public Component {
 public:
  View* image = nullptr;
  std::string videoToPlay;  // packaged clip name
  View* videoObj = nullptr;
  View* loading = nullptr;
  View* PlayBTN = nullptr;
  View* PauseBTN = nullptr;
  View* progressBar = nullptr;
  // Shown when the clip cannot be played, so the student is never stuck behind it.
  View* skipBtn = nullptr;
  bool playingVideo = false;
  int video_id = 0;
  // How long to wait for a clip to be ready before offering the skip control.
  float prepare_limit = 8;

  std::unique_ptr<VideoPlayer> videoPlayer;
  std::unique_ptr<AudioOutput> audioSource;

  void OnEnable() override;
  void OnDisable() override;
  void Update(float dt) override;

  void PlayPauseVideo();
  void StopVideo();
  // The skip control: closes the intro's panel, or just stops a clip that cannot play.
  void SkipVideo();

  bool is_intro() const { return videoToPlay == "intro_2"; }

 private:
  Step playVideo();
  Step hidePlay();
  Step hidePause();
  void show_frame();

  bool shown_once_ = false;
  bool running_ = false;
  uint64_t shown_version_ = 0;
};

}  // namespace quillo
