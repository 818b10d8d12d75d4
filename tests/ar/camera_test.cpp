#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/camera/camera.h"
#include "support/ar_synthetic.h"
#include "support/fixture.h"

namespace quillo::testing {
namespace {

// A picture whose first pixel tells which one it is.
Picture numbered(int n) {
  Picture p;
  p.width = 8;
  p.height = 6;
  p.rgba.assign(8 * 6 * 4, static_cast<uint8_t>(n * 40));
  return p;
}

TEST(FileCamera, PlaysAFolderOfPicturesInNameOrderOneAFrameAndLoops) {
  TempDir dir;
  // Written out of order, and with a file that is not a picture.
  save_png(dir.path() + "/frame_2.png", numbered(2));
  save_png(dir.path() + "/frame_1.png", numbered(1));
  save_png(dir.path() + "/frame_3.png", numbered(3));
  std::ofstream(dir.path() + "/notes.txt") << "not a picture";
  auto cam = make_file_camera(dir.path(), true);
  auto list = cam->devices();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].front_facing);
  auto feed = cam->open(list[0], 1080, 1920);
  EXPECT_EQ(feed->width(), 0) << "no size before the first picture";
  ASSERT_TRUE(feed->start()) << feed->error();
  std::vector<int> seen;
  for (int k = 0; k < 5; ++k) {
    feed->update(1.0 / 60);
    ASSERT_TRUE(feed->frame());
    seen.push_back(feed->frame()->rgba[0] / 40);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 1, 2}));
  EXPECT_EQ(feed->width(), 8);
  EXPECT_EQ(feed->height(), 6);
  EXPECT_EQ(feed->frame_version(), 5u);
}

TEST(FileCamera, PlaysAVideoFileByTheFrameTime) {
  auto cam = make_file_camera(std::string(QUILLO_BINARY_DIR) + "/test-clips/tone3.webm", true);
  auto list = cam->devices();
  ASSERT_EQ(list.size(), 1u);
  auto feed = cam->open(list[0], 640, 480);
  ASSERT_TRUE(feed->start()) << feed->error();
  feed->update(0);
  ASSERT_TRUE(feed->frame());
  EXPECT_EQ(feed->width(), 320);
  const auto v = feed->frame_version();
  for (int k = 0; k < 30; ++k) feed->update(1.0 / 30);
  EXPECT_GT(feed->frame_version(), v + 10);
}

TEST(Cameras, NoCameraGivesAnEmptyList) {
  EXPECT_TRUE(make_file_camera("/no/such/place", true)->devices().empty());
  EXPECT_TRUE(make_file_camera("", true)->devices().empty());
  EXPECT_TRUE(make_no_camera()->devices().empty());
  // Whatever this machine has, listing its cameras never fails.
  auto v4l2 = make_v4l2_camera();
  for (const auto& d : v4l2->devices()) EXPECT_FALSE(d.name.empty());
}

TEST(FileCamera, EmptyFolderCannotStart) {
  TempDir dir;
  auto cam = make_file_camera(dir.path(), true);
  auto feed = cam->open(cam->devices().at(0), 640, 480);
  EXPECT_FALSE(feed->start());
  EXPECT_FALSE(feed->error().empty());
  feed->update(0.1);
  EXPECT_FALSE(feed->frame());
}

}  // namespace
}  // namespace quillo::testing
