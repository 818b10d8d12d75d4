// A playing clip's frames go to the view's live picture by hand-over: the pictures it shows are
// the decoder's frames, exactly, and once both sides have their buffers no frame allocates one.

#include <gtest/gtest.h>

#include <memory>

#include "platform/picture/live_picture.h"
#include "platform/video/ffmpeg_video.h"

namespace quillo {
namespace {

std::unique_ptr<Video> real_video() {
  FfmpegVideoOptions o;
  o.folders = {std::string(QUILLO_BINARY_DIR) + "/test-clips"};
  o.deterministic = true;
  o.audio_device = false;
  return make_ffmpeg_video(o);
}

std::unique_ptr<VideoPlayer> playing(Video& video) {
  auto p = video.make_player();
  p->set_looping(true);
  p->prepare("hd10");
  for (int k = 0; k < 500 && !p->prepared() && !p->failed(); ++k) p->update(0.01);
  p->play();
  return p;
}

TEST(FrameHandOver, ShowsEveryDecodedFrameExactlyWithoutAllocatingPerFrame) {
  auto video = real_video();
  // Two players of the same clip on the same clock decode the same frames: one hands them
  // over, the other keeps its own to compare with.
  auto handing = playing(*video), keeping = playing(*video);
  ASSERT_TRUE(handing->prepared() && keeping->prepared()) << handing->error();
  std::shared_ptr<LivePicture> live;
  uint64_t shown = 0, kept_shown = 0;
  int changed = 0, compared = 0;
  // Ten seconds at 60 frames a second, drawn each frame (the renderer takes the posted frame).
  for (int k = 0; k < 600; ++k) {
    handing->update(1.0 / 60);
    keeping->update(1.0 / 60);
    if (handing->show_in(live, shown)) ++changed;
    ASSERT_TRUE(live);
    live->take_posted();
    if (keeping->frame_version() != kept_shown) {
      kept_shown = keeping->frame_version();
      const auto f = keeping->frame();
      ASSERT_TRUE(f);
      ASSERT_EQ(live->width(), f->width);
      ASSERT_EQ(live->height(), f->height);
      const auto px = live->pixels();
      ASSERT_TRUE(std::equal(px.begin(), px.end(), f->rgba.begin(), f->rgba.end())) << "frame " << k;
      ++compared;
    }
  }
  EXPECT_GE(changed, 290) << "a 30 fps clip shows a new frame every other frame";
  EXPECT_GE(compared, 290);
  // Buffers in use at once: the decoder's queue of six and the one it fills, the one shown, the
  // live picture's three. Three hundred frames shown, a dozen buffers made at most.
  EXPECT_LE(handing->frame_buffers_made(), 11u) << "the decoder fills frames it had before";
  EXPECT_LE(live->buffers_made(), 1u) << "the live picture hands back the buffer it let go";
}

// A frame someone else still holds is copied, not taken from them.
TEST(FrameHandOver, CopiesAFrameThatIsStillHeldElsewhere) {
  auto video = real_video();
  auto p = playing(*video);
  ASSERT_TRUE(p->prepared());
  p->update(1.0 / 30);
  const std::shared_ptr<const Picture> held = p->frame();
  ASSERT_TRUE(held);
  std::shared_ptr<LivePicture> live;
  uint64_t shown = 0;
  ASSERT_TRUE(p->show_in(live, shown));
  EXPECT_EQ(held->rgba.size(), static_cast<size_t>(held->width) * static_cast<size_t>(held->height) * 4) << "kept whole";
  const auto px = live->pixels();
  EXPECT_TRUE(std::equal(px.begin(), px.end(), held->rgba.begin(), held->rgba.end()));
  EXPECT_FALSE(p->show_in(live, shown)) << "nothing new to show";
}

}  // namespace
}  // namespace quillo
