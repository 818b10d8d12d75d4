// Pictures made to cost the decoder: too many scans, scans that contradict each other, files far
// bigger than their picture. Each is refused with a reason, early.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/picture/picture.h"
#include "support/fixture.h"
#include "support/hostile_media.h"

namespace quillo::testing {
namespace {

using ::testing::HasSubstr;

TEST(HostilePictures, ProgressiveJpegsAreHeldToTheScanLimitAndAConsistentProgression) {
  const auto many = one_coefficient_a_scan();
  // The same bytes are decoded under two limits below, so the refusal is shown to come from the
  // scan count and not from a damaged file.
  const auto valid_190 = flat_jpeg(64, 48, &many);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // Left as {} this means the default limits, which allow 100 scans.
    DecodeLimits limits;
    // Null stands for success, so every case states either its reason or that it must decode.
    const char* refused;  // a word of the reason, or null when the picture decodes
  };
  const std::vector<Case> cases = {
      {"190 scans", valid_190, {}, "more than 100 scans"},
      {"190 scans, 200 allowed", valid_190, {200, 10}, nullptr},
      {"a scan sent again", repeated_scan_jpeg(64, 48, 1), {}, "progression"},
      {"a scan sent 1000 times more", repeated_scan_jpeg(64, 48, 1000), {}, "JPEG"},
      {"no time to decode", flat_jpeg(256, 256), {100, 0}, "took longer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto pic = decode_picture(c.bytes, &error, c.limits);
    // A refused picture must also say why; the word is looked for in the message, which may hold
    // more.
    if (c.refused) {
      EXPECT_FALSE(pic);
      EXPECT_THAT(error, HasSubstr(c.refused));
    } else {
      ASSERT_TRUE(pic) << error;
      EXPECT_EQ(pic->width, 64);
    }
  }
}

TEST(HostilePictures, FilesAreCheckedByTheirHeaderAndSizeBeforeTheyAreRead) {
  TempDir dir;
  const auto small = flat_jpeg(64, 48);
  Picture png;
  png.width = 30;
  png.height = 20;
  // 30 x 20 pixels of four bytes, the exact size a valid picture needs.
  png.rgba.assign(30 * 20 * 4, 7);
  struct Case {
    const char* name;
    std::string refused;  // a word of the reason; empty: accepted
    int w = 0, h = 0;
  };
  const std::string d = dir.path() + "/";
  // 1 GiB without any picture header. The tails below are 64 MiB behind a good JPEG and 300 MiB
  // behind a good PNG.
  ASSERT_TRUE(sparse_file(d + "zeros.jpg", {}, 1ull << 30));
  ASSERT_TRUE(sparse_file(d + "tail.jpg", small, 64ull << 20));  // a good picture, then 64 MiB of nothing
  ASSERT_TRUE(sparse_file(d + "tail.png", encode_png(png), 300ull << 20));
  write_file(d + "text.jpg", {'h', 'e', 'l', 'l', 'o'});
  write_file(d + "empty.jpg", {});
  write_file(d + "ok.jpg", small);
  save_png(d + "ok.png", png);
  // missing.jpg is deliberately never written above. "tail.jpg" expects the size from its header
  // in the message, so that header has been read before the file is refused.
  const Case cases[] = {
      {"zeros.jpg", "too big for a picture"},
      {"tail.jpg", "too big for a picture of 64 x 48"},
      {"tail.png", "too big"},
      {"text.jpg", "not a PNG or JPEG"},
      {"empty.jpg", "empty"},
      {"missing.jpg", "cannot open"},
      {"ok.jpg", "", 64, 48},
      {"ok.png", "", 30, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string check_error, load_error;
    // Both entry points get the same file: one reads only the header, the other the whole picture.
    const auto header = check_picture_file(d + c.name, &check_error);
    const auto pic = load_picture_file(d + c.name, &load_error);
    if (c.refused.empty()) {
      ASSERT_TRUE(header) << check_error;
      EXPECT_EQ(header->width, c.w);
      EXPECT_EQ(header->height, c.h);
      ASSERT_TRUE(pic) << load_error;
      EXPECT_EQ(pic->width, c.w);
    } else {
      EXPECT_FALSE(header);
      EXPECT_FALSE(pic);
      EXPECT_THAT(check_error, HasSubstr(c.refused));
      // Equal messages mean that loading refuses a file for the same reason as the check alone.
      EXPECT_EQ(load_error, check_error);
    }
  }
}

}  // namespace
}  // namespace quillo::testing
