#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/camera/camera.h"
#include "support/ar_synthetic.h"
#include "support/fixture.h"
#include "support/hostile_media.h"

namespace quillo::testing {
namespace {

// The first third of a JPEG: a header, then the data ends.
std::vector<uint8_t> first_part_of_jpeg() {
  auto b = flat_jpeg(64, 64);
  b.resize(b.size() / 3);
  return b;
}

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

TEST(FileCamera, AFolderPassesOverBadPicturesAndEndsWhenNoneCanBeRead) {
  TempDir dir;
  save_png(dir.path() + "/a_1.png", numbered(1));
  std::ofstream(dir.path() + "/a_2.png") << "not a picture";
  save_png(dir.path() + "/a_3.png", numbered(3));
  auto cam = make_file_camera(dir.path(), true);
  auto feed = cam->open(cam->devices().at(0), 640, 480);
  ASSERT_TRUE(feed->start());
  std::vector<int> seen;
  for (int k = 0; k < 3; ++k) {
    feed->update(1.0 / 60);
    ASSERT_TRUE(feed->frame());
    seen.push_back(feed->frame()->rgba[0] / 40);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 3, 1}));

  // Only bad pictures: the feed ends at once rather than searching the folder for ever.
  TempDir bad;
  std::ofstream(bad.path() + "/x.png") << "not a picture";
  write_file(bad.path() + "/y.jpg", first_part_of_jpeg());
  auto bad_cam = make_file_camera(bad.path(), true);
  auto bad_feed = bad_cam->open(bad_cam->devices().at(0), 640, 480);
  ASSERT_TRUE(bad_feed->start());
  bad_feed->update(1.0 / 60);
  EXPECT_FALSE(bad_feed->running());
  EXPECT_FALSE(bad_feed->frame());
  EXPECT_NE(bad_feed->error().find("none of the 2 pictures"), std::string::npos) << bad_feed->error();
}

// A 16-bit PCM WAV file: sound and no picture.
std::vector<uint8_t> wav_of_silence(int samples) {
  std::vector<uint8_t> b(44 + static_cast<size_t>(samples) * 2, 0);
  auto put32 = [&](size_t at, uint32_t v) { for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k)); };
  std::memcpy(&b[0], "RIFF", 4);
  put32(4, static_cast<uint32_t>(b.size() - 8));
  std::memcpy(&b[8], "WAVEfmt ", 8);
  put32(16, 16);
  b[20] = 1, b[22] = 1;  // PCM, mono
  put32(24, 8000);
  put32(28, 16000);
  b[32] = 2, b[34] = 16;
  std::memcpy(&b[36], "data", 4);
  put32(40, static_cast<uint32_t>(samples) * 2);
  return b;
}

TEST(FileCamera, ARecordingThatCannotBePlayedEndsTheFeed) {
  TempDir dir;
  const std::string clip = std::string(QUILLO_BINARY_DIR) + "/test-clips/tone3.webm";
  std::ifstream in(clip, std::ios::binary);
  std::vector<uint8_t> head(400);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason = "";
  };
  const std::vector<Case> cases = {
      {"empty.webm", {}},
      {"notes.webm", {'n', 'o', 't', ' ', 'a', ' ', 'v', 'i', 'd', 'e', 'o', '\n'}},
      {"head_only.webm", head},
      {"sound_only.wav", wav_of_silence(8000)},
      // Frames of 7300 x 7300, past the pictures' 52-megapixel cap.
      {"huge.mjpeg", flat_jpeg(7300, 7300, nullptr, 10), "no picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir.path() + "/" + c.name, c.bytes);
    // Headless: known at start. Otherwise the feed ends a few frames later, when the player knows.
    for (const bool deterministic : {true, false}) {
      auto cam = make_file_camera(dir.path() + "/" + c.name, deterministic);
      auto feed = cam->open(cam->devices().at(0), 640, 480);
      bool started = feed->start();
      for (int k = 0; k < 500 && feed->running(); ++k) {
        feed->update(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (deterministic) {
        EXPECT_FALSE(started);
      }
      EXPECT_FALSE(feed->running());
      EXPECT_FALSE(feed->error().empty());
      EXPECT_NE(feed->error().find(c.reason), std::string::npos) << feed->error();
      EXPECT_FALSE(feed->frame());
    }
  }
  // Frames of 36 MB: one fits the memory for frames decoded ahead at a time, and the recording
  // still plays on, frame after frame, in headless runs.
  std::vector<uint8_t> frames;
  const auto one = flat_jpeg(3000, 3000, nullptr, 10);
  for (int k = 0; k < 12; ++k) frames.insert(frames.end(), one.begin(), one.end());
  write_file(dir.path() + "/big.mjpeg", frames);
  {
    auto big_cam = make_file_camera(dir.path() + "/big.mjpeg", true);
    auto big = big_cam->open(big_cam->devices().at(0), 640, 480);
    ASSERT_TRUE(big->start()) << big->error();
    for (int k = 0; k < 8; ++k) big->update(1.0 / 25);
    EXPECT_TRUE(big->running());
    EXPECT_GE(big->frame_version(), 6u);
  }
  // The same kind of recording within the cap plays.
  write_file(dir.path() + "/fine.mjpeg", flat_jpeg(2000, 2000, nullptr, 10));
  auto cam = make_file_camera(dir.path() + "/fine.mjpeg", true);
  auto feed = cam->open(cam->devices().at(0), 640, 480);
  ASSERT_TRUE(feed->start()) << feed->error();
  feed->update(1.0 / 60);
  ASSERT_TRUE(feed->frame());
  EXPECT_EQ(feed->width(), 2000);
}

}  // namespace
}  // namespace quillo::testing
