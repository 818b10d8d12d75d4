#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/video/ffmpeg_video.h"

namespace quillo {
namespace {

// Share of the pixels in the upper middle (where a slide's picture sits) that are vivid and far
// in hue from `sky_hue`: a colour picture has many, a pale silhouette on the sky none.
double share_in_colour(const Picture& f, double sky_hue) {
  size_t coloured = 0, all = 0;
  for (int y = f.height - 480; y < f.height - 40; ++y)
    for (int x = f.width / 2 - 260; x < f.width / 2 + 260; ++x) {
      const uint8_t* p = &f.rgba[(static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(x)) * 4];
      const double r = p[0] / 255.0, g = p[1] / 255.0, b = p[2] / 255.0;
      const double hi = std::max({r, g, b}), lo = std::min({r, g, b}), c = hi - lo;
      ++all;
      if (hi <= 0 || c / hi < 0.35 || c < 0.2) continue;
      double h = hi == r ? std::fmod((g - b) / c + 6, 6) : hi == g ? (b - r) / c + 2 : (r - g) / c + 4;
      h *= 60;
      const double apart = std::min(std::abs(h - sky_hue), 360 - std::abs(h - sky_hue));
      if (apart > 60) ++coloured;
    }
  return all ? static_cast<double>(coloured) / static_cast<double>(all) : 0;
}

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
    if (std::string(c.clip) == "intro_2") {
      // The first slide's globe on its blue sky (#1F3A93, hue 226): green lands in colour.
      EXPECT_GT(share_in_colour(*player->frame(), 226), 0.03) << "the slide's picture is in colour";
    }
  }
}

}  // namespace
}  // namespace quillo
