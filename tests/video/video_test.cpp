/*
 * Checks that a video player prepares a clip, keeps its clock, loops, stops, fails and restarts as
 * expected, with real clips decoded through FFmpeg and with a scripted fake. A test makes a Video,
 * takes a player from it, calls prepare() and steps update() until the clip is ready before it
 * plays. The clip's clock moves by the seconds handed to update(), so expected positions can be
 * worked out as plain numbers. Results are read back through time(), frame() and frame_version(),
 * and for sound through the count of frames given to the output.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "platform/video/fake_video.h"
#include "platform/video/ffmpeg_video.h"
#include "support/fixture.h"

namespace quillo {
namespace {

// Clips made by the build with the ffmpeg program: 3 s of a test pattern at 320 × 240 and 25 fps
// with a 440 Hz tone ("tone3"), and 1 s without sound ("mute1").
const std::string kClips = std::string(QUILLO_BINARY_DIR) + "/test-clips";

std::unique_ptr<Video> real_video(std::vector<std::string> folders = {kClips}) {
  FfmpegVideoOptions o;
  o.folders = std::move(folders);
  o.deterministic = true;
  o.audio_device = false;
  return make_ffmpeg_video(o);
}

// Steps the player as the engine would, at 30 frames a second.
void run(VideoPlayer& p, double seconds) {
  // Adding a half rounds to the nearest whole step, so a product just under a whole number loses
  // no frame: 0.5 s gives 15 steps, 4 s gives 120.
  const int n = static_cast<int>(seconds * 30 + 0.5);
  for (int k = 0; k < n; ++k) p.update(1.0 / 30);
}

bool wait_prepared(VideoPlayer& p) {
  // Preparing advances through update(), so the loop has to step the player. It gives up after 500
  // steps, and a failure and a timeout both return false.
  for (int k = 0; k < 500 && !p.prepared() && !p.failed(); ++k) p.update(0.01);
  return p.prepared();
}

// The 64-bit start value makes the sum run in 64 bits; a plain 0 would add up in int.
uint64_t checksum(const Picture& pic) { return std::accumulate(pic.rgba.begin(), pic.rgba.end(), uint64_t{0}); }

TEST(FfmpegVideo, PreparesAClipAndShowsItsFirstFrameBeforePlaying) {
  auto video = real_video();
  auto p = video->make_player();
  EXPECT_EQ(p->length(), 0);
  p->prepare("tone3");
  ASSERT_TRUE(wait_prepared(*p)) << p->error();
  EXPECT_NEAR(p->length(), 3.0, 0.1);
  ASSERT_TRUE(p->frame());
  EXPECT_EQ(p->frame()->width, 320);
  EXPECT_EQ(p->frame()->height, 240);
  EXPECT_TRUE(p->frame()->valid());
  EXPECT_FALSE(p->playing());
  const auto first = p->frame_version();
  run(*p, 1);
  EXPECT_EQ(p->time(), 0) << "a prepared clip does not move until it is played";
  EXPECT_EQ(p->frame_version(), first);
}

TEST(FfmpegVideo, TimeFollowsTheFrameTimeAndTheSoundKeepsUp) {
  auto video = real_video();
  auto p = video->make_player();
  auto out = video->make_audio_output();
  p->set_audio_output(out.get());
  p->prepare("tone3");
  ASSERT_TRUE(wait_prepared(*p));
  out->play();
  p->play();
  const auto v0 = p->frame_version();
  const uint64_t c0 = checksum(*p->frame());
  run(*p, 1.0);
  EXPECT_NEAR(p->time(), 1.0, 1e-6);
  EXPECT_GT(p->frame_version(), v0 + 20) << "about 25 new frames in a second";
  EXPECT_NE(checksum(*p->frame()), c0);
  // The sound handed over keeps to the picture's clock, at most a tenth of a second ahead.
  auto* sdl = static_cast<SdlAudioOutput*>(out.get());
  // At 48000 frames a second, the bounds below allow 46080 to 53280 frames for one second of
  // picture.
  const double sound_s = static_cast<double>(sdl->frames_given()) / 48000.0;
  EXPECT_GE(sound_s, 0.96);
  EXPECT_LE(sound_s, 1.11);

  p->pause();
  run(*p, 1.0);
  EXPECT_NEAR(p->time(), 1.0, 1e-6) << "paused";
}

TEST(FfmpegVideo, LoopedClipStartsItsTimeAgainAndUnloopedOneStopsAtItsEnd) {
  auto video = real_video();
  auto looped = video->make_player();
  looped->set_looping(true);
  looped->prepare("tone3");
  ASSERT_TRUE(wait_prepared(*looped));
  looped->play();
  run(*looped, 4.0);
  EXPECT_TRUE(looped->playing());
  // Four seconds into a clip of about three leaves one. The tolerance is that of the clip's
  // length, checked above to within 0.1.
  EXPECT_NEAR(looped->time(), 1.0, 0.1);
  const auto v = looped->frame_version();
  run(*looped, 0.5);
  EXPECT_GT(looped->frame_version(), v) << "frames keep coming after the loop";

  auto once = video->make_player();
  once->prepare("mute1");
  ASSERT_TRUE(wait_prepared(*once)) << once->error();
  once->play();
  run(*once, 2.0);
  EXPECT_FALSE(once->playing());
  EXPECT_NEAR(once->time(), once->length(), 1e-9);
}

TEST(FfmpegVideo, SameFramesOnEveryRun) {
  auto video = real_video();
  std::vector<uint64_t> sums;
  for (int run_no = 0; run_no < 2; ++run_no) {
    auto p = video->make_player();
    p->prepare("tone3");
    ASSERT_TRUE(wait_prepared(*p));
    p->play();
    run(*p, 2.0);
    sums.push_back(checksum(*p->frame()));
  }
  EXPECT_EQ(sums[0], sums[1]);
}

TEST(FfmpegVideo, MissingOrBrokenClipFailsWithAReason) {
  testing::TempDir tmp;  // a folder of its own: other builds' tests may run beside this one
  const std::filesystem::path dir = tmp.path();
  std::ofstream(dir / "broken.webm") << "this is not a video";
  auto video = real_video({dir.string(), kClips});
  struct Case {
    const char* clip;
    const char* says;
  } cases[] = {{"nothing_here", "no clip named"}, {"broken", "broken.webm"}, {"../tone3", "no clip named"}};
  for (const auto& c : cases) {
    auto p = video->make_player();
    p->prepare(c.clip);
    EXPECT_FALSE(wait_prepared(*p)) << c.clip;
    EXPECT_TRUE(p->failed()) << c.clip;
    EXPECT_NE(p->error().find(c.says), std::string::npos) << c.clip << ": " << p->error();
    // Playing after a failure must leave the player stopped.
    p->play();
    EXPECT_FALSE(p->playing());
    EXPECT_EQ(p->length(), 0);
  }
}

TEST(FfmpegVideo, PreparingAgainStartsFromTheBeginning) {
  auto video = real_video();
  auto p = video->make_player();
  p->prepare("tone3");
  ASSERT_TRUE(wait_prepared(*p));
  p->play();
  run(*p, 1.5);
  // Called in mid-play at 1.5 s: playing and time must reset at once, before the next update().
  p->prepare("tone3");
  EXPECT_FALSE(p->playing());
  EXPECT_EQ(p->time(), 0);
  ASSERT_TRUE(wait_prepared(*p));
  EXPECT_EQ(p->time(), 0);
}

TEST(FakeVideo, PreparesAfterTheGivenUpdatesAndFollowsTheFrameTime) {
  FakeVideo video;
  video.add_clip("intro_2", {.length = 20, .prepare_updates = 3});
  // A negative count stands for a clip that never gets ready.
  video.add_clip("never", {.length = 5, .prepare_updates = -1});
  auto p = video.make_player();
  p->prepare("intro_2");
  p->update(0.1);
  p->update(0.1);
  EXPECT_FALSE(p->prepared());
  p->update(0.1);
  ASSERT_TRUE(p->prepared());
  EXPECT_EQ(p->length(), 20);
  p->set_looping(true);
  p->play();
  // 250 steps of 0.1 s make 25 s, which is 5 s into the second round of a 20 s clip.
  for (int k = 0; k < 25 * 10; ++k) p->update(0.1);
  EXPECT_NEAR(p->time(), 5.0, 1e-6);

  auto q = video.make_player();
  q->prepare("never");
  for (int k = 0; k < 100; ++k) q->update(0.1);
  EXPECT_FALSE(q->prepared());
  EXPECT_EQ(q->length(), 0);
  // An unknown name fails inside prepare() itself, with no update() needed.
  q->prepare("unknown");
  EXPECT_TRUE(q->failed());
  // Requests are listed in call order, including those that never got ready or failed.
  EXPECT_EQ(video.prepared_clips(), (std::vector<std::string>{"intro_2", "never", "unknown"}));
}

}  // namespace
}  // namespace quillo
