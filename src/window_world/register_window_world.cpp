#include "platform/scene/registry.h"
#include "window_world/StreamVideo.h"

namespace quillo {

void register_window_world(Registry& r) {
  r.add<StreamVideo>("StreamVideo")
      .ref("image", &StreamVideo::image)
      .value("videoToPlay", &StreamVideo::videoToPlay)
      .ref("videoObj", &StreamVideo::videoObj)
      .ref("loading", &StreamVideo::loading)
      .ref("PlayBTN", &StreamVideo::PlayBTN)
      .ref("PauseBTN", &StreamVideo::PauseBTN)
      .ref("progressBar", &StreamVideo::progressBar)
      .ref("skipBtn", &StreamVideo::skipBtn)
      .value("playingVideo", &StreamVideo::playingVideo)
      .value("video_id", &StreamVideo::video_id)
      .value("prepare_limit", &StreamVideo::prepare_limit)
      .op("PlayPauseVideo", &StreamVideo::PlayPauseVideo)
      .op("StopVideo", &StreamVideo::StopVideo)
      .op("SkipVideo", &StreamVideo::SkipVideo);
}

}  // namespace quillo
