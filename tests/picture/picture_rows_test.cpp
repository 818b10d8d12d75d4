/*
 * Checks row-by-row picture decoding against whole-picture decoding. A generated gradient is
 * encoded, decode_picture_rows hands the bytes to a PictureRows receiver, and the collected pixels
 * are compared with what decode_picture gives for the same bytes. A receiver is told the size in
 * begin and may refuse there; the rows then follow from the top down, each with the row above it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/picture/picture.h"

namespace quillo {
namespace {

Picture gradient(int w, int h) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (size_t i = 0; i < p.rgba.size(); i += 4) {
    const size_t px = i / 4;
    p.rgba[i] = static_cast<uint8_t>(px % static_cast<size_t>(w) * 255 / static_cast<size_t>(w));
    p.rgba[i + 1] = static_cast<uint8_t>(px / static_cast<size_t>(w) * 255 / static_cast<size_t>(h));
    p.rgba[i + 2] = 90;
    p.rgba[i + 3] = 255;
  }
  return p;
}

// Collects the rows into a picture (bottom row first, as pictures are) and checks `above`.
struct Collect : PictureRows {
  Picture pic;
  int next = 0;
  bool above_ok = true;
  std::vector<uint8_t> last;
  bool begin(int w, int h) override {
    pic.width = w;
    pic.height = h;
    pic.rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    return true;
  }
  // The first row must come with a null above, each later one with bytes equal to the row before
  // it. last is a copy, so the check does not depend on the caller leaving its buffer unchanged
  // between calls.
  void row(const uint8_t* rgba, const uint8_t* above) override {
    const size_t stride = static_cast<size_t>(pic.width) * 4;
    if (next == 0 ? above != nullptr : !above || !std::equal(last.begin(), last.end(), above)) above_ok = false;
    last.assign(rgba, rgba + stride);
    // With height 61, row 0 goes to index 60 and row 60 to index 0.
    std::copy(rgba, rgba + stride, pic.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(pic.height - 1 - next) * stride));
    ++next;
  }
};

TEST(PictureRows, RowsAreThoseOfTheWholeDecodeTopFirst) {
  const Picture src = gradient(97, 61);
  for (const auto& bytes : {encode_jpeg(src, 90), encode_png(src)}) {
    Collect c;
    std::string error;
    ASSERT_TRUE(decode_picture_rows(bytes, c, &error)) << error;
    const auto whole = decode_picture(bytes);
    ASSERT_TRUE(whole);
    EXPECT_EQ(c.next, 61);
    EXPECT_TRUE(c.pic.rgba == whole->rgba);
    EXPECT_TRUE(c.above_ok);
  }
}

TEST(PictureRows, AJpegIsDecodedAtTheSmallestScaleThatKeepsTheSide) {
  const auto jpg = encode_jpeg(gradient(400, 300), 90);
  struct Case {
    int min_side, w, h;
  };
  // Side 150 allows one half, side 60 only one quarter, since an eighth would leave 38 rows (300 /
  // 8 = 37.5, rounded up). Zero asks for full size.
  for (const Case c : {Case{0, 400, 300}, Case{300, 400, 300}, Case{150, 200, 150}, Case{60, 100, 75}, Case{10, 50, 38}}) {
    Collect rows;
    ASSERT_TRUE(decode_picture_rows(jpg, rows, nullptr, c.min_side));
    EXPECT_EQ(rows.pic.width, c.w) << c.min_side;
    EXPECT_EQ(rows.pic.height, c.h) << c.min_side;
    EXPECT_EQ(rows.next, c.h);
  }
}

TEST(PictureRows, BadBytesAndARefusedSizeStopWithAReason) {
  Collect c;
  std::string error;
  EXPECT_FALSE(decode_picture_rows(std::vector<uint8_t>{1, 2, 3}, c, &error));
  EXPECT_FALSE(error.empty());
  auto cut = encode_jpeg(gradient(64, 64), 90);
  cut.resize(cut.size() / 2);
  // Cleared so that the text found below comes from this call.
  error.clear();
  EXPECT_FALSE(decode_picture_rows(cut, c, &error));
  EXPECT_NE(error.find("JPEG"), std::string::npos);
  struct Refuse : PictureRows {
    int rows = 0;
    bool begin(int, int) override { return false; }
    void row(const uint8_t*, const uint8_t*) override { ++rows; }
  } refuse;
  EXPECT_FALSE(decode_picture_rows(encode_jpeg(gradient(8, 8), 90), refuse));
  EXPECT_EQ(refuse.rows, 0);
}

}  // namespace
}  // namespace quillo
