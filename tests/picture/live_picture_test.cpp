#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/picture/live_picture.h"

namespace quillo {
namespace {

TEST(LivePicture, FramesOfTheWrongSizeAreRefusedAndChangeNothing) {
  LivePicture p(4, 2);
  EXPECT_EQ(p.version(), 0u);
  EXPECT_FALSE(p.write(std::vector<uint8_t>(31, 7)));
  EXPECT_FALSE(p.post(std::vector<uint8_t>(33, 7)));
  EXPECT_FALSE(p.take_posted());
  EXPECT_EQ(p.version(), 0u);
  EXPECT_TRUE(p.write(std::vector<uint8_t>(32, 7)));
  p.edit([](std::span<uint8_t> px) { px[0] = 9; });
  EXPECT_EQ(p.version(), 2u);
  EXPECT_EQ(p.pixels()[0], 9);
  EXPECT_EQ(p.pixels()[1], 7);

  for (auto [w, h] : {std::pair{0, 10}, std::pair{16384, 4096}, std::pair{-3, 3}}) {
    LivePicture none(w, h);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(none.write({}));
  }
}

// A producer thread posts frames as fast as it can; the main thread takes what is newest. No
// frame is torn and the buffers go round instead of being made anew.
TEST(LivePicture, PostedFramesArriveWholeAndNewestFirst) {
  LivePicture p(16, 16);
  constexpr int kFrames = 500;
  std::thread producer([&] {
    for (int f = 1; f <= kFrames; ++f) {
      auto frame = p.recycle();
      std::fill(frame.begin(), frame.end(), static_cast<uint8_t>(f % 251));
      p.post(std::move(frame));
    }
  });
  int last = 0;
  for (int spins = 0; spins < 2'000'000 && last != kFrames % 251; ++spins) {
    if (!p.take_posted()) continue;
    const auto px = p.pixels();
    const int v = px[0];
    for (uint8_t b : px) ASSERT_EQ(b, v) << "a torn frame";
    last = v;
  }
  producer.join();
  p.take_posted();
  EXPECT_EQ(p.pixels()[0], kFrames % 251);
  EXPECT_GT(p.version(), 0u);
}

}  // namespace
}  // namespace quillo
