#include <gtest/gtest.h>

#include <string>

#include "platform/video/ffmpeg_video.h"

namespace quillo {
namespace {

// The clips the build makes from the lesson content, played by the app's own video service.
TEST(LessonClips, BothClipsPlayWithTheirSoundAndTheIntroOutlastsItsFifteenSeconds) {
  struct Case {
    const char* clip;
    double at_least;
  };
  for (const Case c : {Case{"intro_2", 15.5}, Case{"activity_1", 20}}) {
    FfmpegVideoOptions o;
    o.folders = {std::string(QUILLO_BINARY_DIR) + "/assets/video"};
    o.deterministic = true;
    o.audio_device = false;
    std::string logged;
    o.log = [&](const std::string& l) { logged += l + "\n"; };
    auto video = make_ffmpeg_video(o);
    auto player = video->make_player();
    auto out = video->make_audio_output();
    player->set_audio_output(out.get());
    player->prepare(c.clip);
    for (int k = 0; k < 600 && !player->prepared() && !player->failed(); ++k) player->update(1.0 / 60);
    ASSERT_TRUE(player->prepared()) << c.clip << ": " << player->error() << logged;
    EXPECT_GE(player->length(), c.at_least) << c.clip;
    out->play();
    player->play();
    for (int k = 0; k < 60; ++k) player->update(1.0 / 60);
    EXPECT_NEAR(player->time(), 1.0, 0.05) << c.clip;
    ASSERT_NE(player->frame(), nullptr) << c.clip;
    EXPECT_EQ(player->frame()->width, 1280);
    EXPECT_GT(static_cast<SdlAudioOutput*>(out.get())->frames_given(), 0u) << c.clip << " has sound";
  }
}

}  // namespace
}  // namespace quillo
