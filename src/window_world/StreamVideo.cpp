#include "window_world/StreamVideo.h"

#include <cmath>

#include "platform/scene/engine.h"
#include "platform/scene/view.h"

namespace quillo {

void StreamVideo::OnEnable() {
  log("<quillo>ENABLE!");
  StartCoroutine(playVideo());
  if (!shown_once_) {
    shown_once_ = true;
    set_active(loading, true);
    // Keeping the app running in the background matters on the phone only; the desktop app
    // never pauses, so there is nothing to switch on here.
    log("MEU ID é:" + std::to_string(video_id));
  }
}

void StreamVideo::OnDisable() {
  // Hiding the panel stops the routine (the engine ends its steps) and the playback with it.
  running_ = false;
  if (videoPlayer) videoPlayer->pause();
  if (audioSource) audioSource->pause();
  // Showing the panel again prepares the clip anew, so what the playback held goes now: the
  // decoder and its frames, and the picture on screen.
  videoPlayer.reset();
  audioSource.reset();
  if (image && image->image) image->image->live.reset();
}

void StreamVideo::Update(float dt) {
  if (videoPlayer) {
    videoPlayer->update(dt);
    show_frame();
  }
}

void StreamVideo::show_frame() {
  if (!image || !videoPlayer) return;
  if (!image->image) image->image = ImageFacet{};
  // The player hands its frame's buffer to the view's live picture: no copy, no allocation.
  if (videoPlayer->show_in(image->image->live, shown_version_)) image->image->pixels.reset();
}

Step StreamVideo::playVideo() {
  running_ = true;
  set_active(PlayBTN, !is_intro());
  set_active(skipBtn, false);
  if (video_id == 1) StartCoroutine(hidePlay());

  videoPlayer = services().video->make_player();
  audioSource = services().video->make_audio_output();
  audioSource->pause();
  videoPlayer->set_looping(true);
  videoPlayer->set_audio_output(audioSource.get());
  videoPlayer->prepare(videoToPlay);
  shown_version_ = 0;

  // Wait for the clip to be ready, not a fixed second: a slow start would show a length of 0.
  double waited = 0;
  if (!videoPlayer->prepared()) {
    do {
      co_await next_frame();
      waited += engine().frame_dt();
    } while (!videoPlayer->prepared() && !videoPlayer->failed() && waited < prepare_limit);
  }
  if (!videoPlayer->prepared()) {
    log("<quillo>VIDEO FALHOU: " + videoToPlay + " " +
        (videoPlayer->failed() ? videoPlayer->error() : std::string("not ready in time")));
    set_active(loading, false);
    set_active(PlayBTN, false);
    set_active(PauseBTN, false);
    set_active(skipBtn, true);
    running_ = false;
    co_return;
  }

  show_frame();
  if (video_id == 1) videoPlayer->play();
  set_active(loading, false);
  audioSource->play();
  const double length = videoPlayer->length();

  for (;;) {
    if (!videoPlayer->playing() && playingVideo) {
      log("<quillo>Done Playing Video");
      running_ = false;
      co_return;
    }
    if (is_intro() && std::floor(videoPlayer->time()) >= 15) {
      log("<quillo>FIM!!!");
      set_active(videoObj, false);
      // Hiding our own panel ended this step; nothing may run after it.
      if (!running_) co_return;
    }
    co_await next_frame();
    if (progressBar && progressBar->image && length > 0)
      progressBar->image->fill = static_cast<float>(std::floor(videoPlayer->time()) / length);
  }
}

Step StreamVideo::hidePlay() {
  co_await seconds(2);
  set_active(PlayBTN, false);
}

Step StreamVideo::hidePause() {
  co_await seconds(2);
  set_active(PauseBTN, false);
}

void StreamVideo::PlayPauseVideo() {
  if (!videoPlayer || !audioSource) return;
  if (videoPlayer->playing()) {
    videoPlayer->pause();
    audioSource->pause();
    set_active(PlayBTN, true);
    set_active(PauseBTN, false);
    playingVideo = false;
  } else {
    videoPlayer->play();
    audioSource->play();
    set_active(PlayBTN, false);
    set_active(PauseBTN, true);
    StartCoroutine(hidePause());
    playingVideo = true;
  }
}

void StreamVideo::StopVideo() {
  log("<quillo>STOP VIDEO");
  if (videoPlayer) videoPlayer->pause();
  if (audioSource) audioSource->pause();
  set_active(PlayBTN, true);
  set_active(PauseBTN, false);
}

void StreamVideo::SkipVideo() {
  StopVideo();
  set_active(skipBtn, false);
  if (is_intro()) set_active(videoObj, false);
}

}  // namespace quillo
