/*
 * Tests thumbnails made from photo files, first by a direct call and then through a cache that
 * works on its own thread. The tests write uniform JPEGs into a temporary folder, so one pixel
 * tells whether the shade survived. A request is answered later by the worker, so wait_idle must
 * come before counts or evictions are checked.
 */
#include "platform/picker/thumbnails.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/fixture.h"

namespace quillo {
namespace {

void write_photo(const std::string& path, int w, int h, uint8_t shade) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, shade);
  const auto jpg = encode_jpeg(p, 90);
  // The temporary stream closes at the end of this statement, so the file is complete when the
  // function returns.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpg.data()), static_cast<std::streamsize>(jpg.size()));
}

TEST(Thumbnails, APhotoIsDecodedSmallIntoASquare) {
  testing::TempDir dir;
  write_photo(dir.path() + "/a.jpg", 2000, 1500, 128);
  std::string why;
  auto t = make_thumbnail(dir.path() + "/a.jpg", 240, &why);
  ASSERT_TRUE(t) << why;
  EXPECT_EQ(t->width, 240);
  EXPECT_EQ(t->height, 240);
  EXPECT_NEAR(t->rgba[0], 128, 2);
  std::ofstream(dir.path() + "/bad.jpg") << "no picture";
  EXPECT_FALSE(make_thumbnail(dir.path() + "/bad.jpg", 240, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(make_thumbnail(dir.path() + "/missing.jpg", 240, &why));
}

// Made on the worker, found afterwards; bad files are told apart; the budget holds with the
// least recently used thumbnails going first.
TEST(Thumbnails, TheCacheMakesThemOnItsWorkerAndKeepsToItsBudget) {
  testing::TempDir dir;
  for (int k = 0; k < 6; ++k) write_photo(dir.path() + "/" + std::to_string(k) + ".jpg", 640, 480, static_cast<uint8_t>(40 * k));
  std::ofstream(dir.path() + "/bad.jpg") << "no picture";
  // Four bytes per pixel; the budget below holds exactly four thumbnails.
  const size_t one = size_t{ThumbnailCache::kSide} * ThumbnailCache::kSide * 4;
  ThumbnailCache cache(4 * one);
  const std::string first = dir.path() + "/0.jpg";
  EXPECT_FALSE(cache.find(first));
  for (int k = 0; k < 4; ++k) cache.request(dir.path() + "/" + std::to_string(k) + ".jpg");
  cache.request(dir.path() + "/bad.jpg");
  cache.wait_idle();
  EXPECT_EQ(cache.waiting(), 0u);
  // Five requests, four thumbnails: the bad file is recorded as a failure and takes no place.
  EXPECT_EQ(cache.count(), 4u);
  EXPECT_TRUE(cache.failure(dir.path() + "/bad.jpg"));
  EXPECT_FALSE(cache.failure(first));
  // Shown in the order 1, 2, 3, 0: 1 is now the least recently used, then 2.
  for (int k : {1, 2, 3, 0}) ASSERT_TRUE(cache.find(dir.path() + "/" + std::to_string(k) + ".jpg"));
  // One request at a time fixes the eviction order: photo 4 pushes out 1, photo 5 pushes out 2,
  // leaving 3, 0, 4 and 5.
  for (int k : {4, 5}) {
    cache.request(dir.path() + "/" + std::to_string(k) + ".jpg");
    cache.wait_idle();
  }
  EXPECT_EQ(cache.count(), 4u);
  EXPECT_LE(cache.bytes(), 4 * one);
  EXPECT_TRUE(cache.find(first));
  EXPECT_FALSE(cache.find(dir.path() + "/1.jpg"));
  EXPECT_FALSE(cache.find(dir.path() + "/2.jpg"));
  EXPECT_TRUE(cache.find(dir.path() + "/5.jpg"));
}

TEST(Thumbnails, ACacheClosedWithRequestsWaitingEndsAtOnce) {
  testing::TempDir dir;
  write_photo(dir.path() + "/a.jpg", 640, 480, 9);
  auto cache = std::make_unique<ThumbnailCache>();
  // The suffixes make a hundred distinct paths, so none repeats an earlier request.
  for (int k = 0; k < 100; ++k) cache->request(dir.path() + "/a.jpg?" + std::to_string(k));
  cache.reset();  // joins without making the rest
  SUCCEED();
}

}  // namespace
}  // namespace quillo
