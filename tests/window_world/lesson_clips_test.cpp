#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/scene/geometry.h"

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

// The bytes a command writes (the ffmpeg program decodes for the checks below).
std::vector<uint8_t> output_of(const std::string& command) {
  std::vector<uint8_t> out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  uint8_t buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.insert(out.end(), buf, buf + n);
  pclose(p);
  return out;
}

// The clips show each picture while its sentence is spoken: a sentence never runs over into the
// next slide, every slide has its words, and none lingers long in silence. The intro's last slide
// holds until the lesson closes the intro at 15 s, and its words are all said before then.
TEST(LessonClips, EachSlideLastsAsLongAsItsSentence) {
  for (const std::string name : {"activity_1", "intro_2"}) {
    SCOPED_TRACE(name);
    const bool intro = name == "intro_2";
    const std::string clip = std::string(QUILLO_BINARY_DIR) + "/assets/video/" + name + ".webm";
    std::ifstream in(std::string(QUILLO_TEST_DATA) + "/../../assets/content/lesson/clips.json");
    const auto slides = nlohmann::json::parse(in)["clips"][name]["slides"];
    std::vector<Color> skies;
    for (const auto& sl : slides) {
      const std::string h = sl["sky"];
      skies.push_back(Color::hex(static_cast<uint32_t>(std::stoul(h.substr(1), nullptr, 16))));
    }
    // The sky at the left edge, one pixel a frame (25 a second), told apart by the nearest sky.
    const auto px = output_of("ffmpeg -v error -i " + clip +
                              " -vf crop=40:40:10:300,scale=1:1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    ASSERT_GT(px.size(), 25u * 3) << "no frames";
    std::vector<size_t> slide_of;
    for (size_t k = 0; k + 2 < px.size(); k += 3) {
      size_t best = 0;
      double d_best = 1e9;
      for (size_t s = 0; s < skies.size(); ++s) {
        const double d = std::pow(px[k] - skies[s].r, 2) + std::pow(px[k + 1] - skies[s].g, 2) + std::pow(px[k + 2] - skies[s].b, 2);
        if (d < d_best) d_best = d, best = s;
      }
      slide_of.push_back(best);
    }
    std::vector<double> starts{0};
    for (size_t f = 1; f < slide_of.size(); ++f)
      if (slide_of[f] != slide_of[f - 1]) {
        EXPECT_EQ(slide_of[f], slide_of[f - 1] + 1) << "slides in order, at frame " << f;
        starts.push_back(static_cast<double>(f) / 25);
      }
    ASSERT_EQ(starts.size(), skies.size());
    const double end = static_cast<double>(slide_of.size()) / 25;
    starts.push_back(end);

    // Loudness in 20 ms windows; speech is above a tenth of the loudest window.
    const auto pcm = output_of("ffmpeg -v error -i " + clip + " -ac 1 -ar 8000 -f s16le - 2>/dev/null");
    std::vector<double> rms;
    for (size_t k = 0; k + 320 <= pcm.size(); k += 320) {
      double sum = 0;
      for (size_t j = 0; j < 320; j += 2) {
        const double v = static_cast<int16_t>(pcm[k + j] | (pcm[k + j + 1] << 8));
        sum += v * v;
      }
      rms.push_back(std::sqrt(sum / 160));
    }
    ASSERT_FALSE(rms.empty());
    const double loud = *std::max_element(rms.begin(), rms.end()) / 10;
    auto speech_in = [&](double from, double to) {
      double t_first = -1, t_last = -1;
      for (size_t w = static_cast<size_t>(std::max(0.0, from) * 50); w < rms.size() && w < to * 50; ++w)
        if (rms[w] > loud) {
          if (t_first < 0) t_first = w / 50.0;
          t_last = (w + 1) / 50.0;
        }
      return std::pair{t_first, t_last};
    };
    for (size_t s = 0; s + 1 < starts.size(); ++s) {
      SCOPED_TRACE("slide " + std::to_string(s + 1) + " from " + std::to_string(starts[s]) + " s");
      const auto [first, last] = speech_in(starts[s], starts[s + 1]);
      ASSERT_GE(first, 0) << "the slide has its words";
      EXPECT_LT(first - starts[s], 1.0) << "its sentence starts with it";
      if (!intro || s + 2 < starts.size()) {
        EXPECT_LT(starts[s + 1] - last, 1.5) << "and it does not linger in silence";
      } else {
        EXPECT_LT(last, 14.5) << "the intro's last words are said before it closes";
      }
      if (s > 0) {
        EXPECT_LT(speech_in(starts[s] - 0.15, starts[s] + 0.15).first, 0) << "no sentence runs over the change";
      }
    }
  }
}

}  // namespace
}  // namespace quillo
