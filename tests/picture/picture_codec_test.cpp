/*
 * Checks reading and writing PNG and JPEG against files built by libpng and libjpeg themselves.
 * Files store the top row first while a Picture stores the bottom row first, so many tests use two
 * colour bands to catch a flip. Good files are then patched or cut to get headers that lie about
 * their size and data that ends early. Decoding must refuse those with a reason, and a Picture
 * with the wrong number of bytes must give no output.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <jpeglib.h>
#include <png.h>

#include "platform/picture/picture.h"
#include "support/library_jpeg.h"

namespace quillo {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::library_jpeg;

using Rgb = std::array<uint8_t, 3>;
// Red and blue mirror each other, so swapped channels turn one into the other and fail as clearly
// as swapped rows.
constexpr Rgb kRed{230, 20, 20};
constexpr Rgb kBlue{20, 20, 230};

// Files written by the libraries themselves, rows top first as they are stored: the top half
// red, the bottom half blue.
std::vector<uint8_t> two_band_png(int w, int h) {
  // Three bytes a pixel without padding, which matches the row stride of 0 passed to libpng below.
  std::vector<uint8_t> rows(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x)
      std::memcpy(&rows[(static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3],
                  (r < h / 2 ? kRed : kBlue).data(), 3);
  png_image image;
  // libpng's simplified API requires the struct to be zeroed and its version set before use.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // The first call only yields how much memory is needed. The second writes the file and sets size
  // to the bytes really used, which is why the buffer is cut to it afterwards.
  png_image_write_get_memory_size(image, size, 0, rows.data(), 0, nullptr);
  std::vector<uint8_t> out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, rows.data(), 0, nullptr);
  out.resize(size);
  return out;
}

std::vector<uint8_t> two_band_jpeg(int w, int h) {
  return library_jpeg(w, h, 3, JCS_RGB, [h](int r) { return r < h / 2 ? kRed : kBlue; });
}

// Rows count from the bottom. In a picture 32 wide, pixel (5, 2) starts at byte (2 * 32 + 5) * 4 =
// 276.
const uint8_t* pixel(const Picture& p, int x, int y) {
  return &p.rgba[(static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 4];
}

void expect_colour(const Picture& p, int x, int y, Rgb want, int tolerance) {
  const uint8_t* px = pixel(p, x, y);
  SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
  // Alpha is left out of the tolerance: these sources are opaque, so it must be exactly 255 even
  // after JPEG losses.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[c], want[static_cast<size_t>(c)], tolerance);
  EXPECT_EQ(px[3], 255);
}

TEST(PictureDecode, FirstRowIsTheBottomRow) {
  for (const bool png : {true, false}) {
    SCOPED_TRACE(png ? "PNG" : "JPEG");
    const auto bytes = png ? two_band_png(32, 32) : two_band_jpeg(32, 32);
    std::string error;
    const auto pic = decode_picture(bytes, &error);
    ASSERT_TRUE(pic) << error;
    ASSERT_EQ(pic->width, 32);
    ASSERT_EQ(pic->height, 32);
    ASSERT_TRUE(pic->valid());
    // PNG is lossless and must match exactly, while JPEG may drift by a few steps.
    const int tol = png ? 0 : 6;
    // The files are red on top, so row 2 of the Picture is blue and row 29 red.
    expect_colour(*pic, 5, 2, kBlue, tol);
    expect_colour(*pic, 27, 29, kRed, tol);
  }
}

TEST(PictureDecode, JpegColourSpacesBecomeRgba) {
  // Grey, and CMYK stored inverted as photo software writes it (255 = no ink) behind an Adobe marker.
  const auto grey = library_jpeg(16, 16, 1, JCS_GRAYSCALE, [](int) { return std::array<uint8_t, 1>{128}; });
  // Inverted, 255 means no cyan and no black while 0 means full magenta and yellow, which together
  // print as red.
  const auto cmyk = library_jpeg(16, 16, 4, JCS_CMYK, [](int) { return std::array<uint8_t, 4>{255, 0, 0, 255}; });
  std::string error;
  const auto g = decode_picture(grey, &error);
  ASSERT_TRUE(g) << error;
  expect_colour(*g, 8, 8, {128, 128, 128}, 2);
  const auto c = decode_picture(cmyk, &error);
  ASSERT_TRUE(c) << error;
  expect_colour(*c, 8, 8, {255, 0, 0}, 3);
}

Picture pattern(int w, int h) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  // Steps by 37 and adds one every seven bytes, all truncated to a byte: byte 7 is 259 + 1 = 260,
  // stored as 4. Channels, alpha included, and rows differ from their neighbours, so a swap shows
  // up.
  for (size_t i = 0; i < p.rgba.size(); ++i) p.rgba[i] = static_cast<uint8_t>(i * 37 + i / 7);
  return p;
}

TEST(PictureEncode, PngRoundTripIsExactAndKeepsRowOrder) {
  const Picture src = pattern(7, 5);  // odd sizes, alpha varies
  const auto bytes = encode_png(src);
  ASSERT_THAT(bytes, Not(IsEmpty()));
  const auto back = decode_picture(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 7);
  EXPECT_EQ(back->height, 5);
  // Comparing all bytes covers alpha and row order at once.
  EXPECT_EQ(back->rgba, src.rgba);
}

TEST(PictureEncode, JpegRoundTripKeepsColoursAndRowOrder) {
  // Bottom 16 rows blue, top 16 rows red, in our order; blocks line up with the JPEG's 16x16 units.
  Picture src;
  src.width = 32;
  src.height = 32;
  src.rgba.resize(32 * 32 * 4);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      uint8_t* px = &src.rgba[static_cast<size_t>(y * 32 + x) * 4];
      // y counts from the bottom here, so blue is the lower half.
      const Rgb c = y < 16 ? kBlue : kRed;
      std::memcpy(px, c.data(), 3);
      px[3] = 255;
    }
  const auto bytes = encode_jpeg(src, 90);
  ASSERT_THAT(bytes, Not(IsEmpty()));
  const auto back = decode_picture(bytes);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->width, 32);
  ASSERT_EQ(back->height, 32);
  // Both samples lie well inside their band, away from the edge where JPEG could blend the
  // colours.
  expect_colour(*back, 4, 4, kBlue, 8);
  expect_colour(*back, 28, 28, kRed, 8);
}

TEST(PictureEncode, InvalidPictureGivesNoBytes) {
  Picture broken = pattern(4, 4);
  // 4 x 4 pixels need 64 bytes; with 10 an encoder that trusted width and height would read past
  // the end.
  broken.rgba.resize(10);
  EXPECT_THAT(encode_png(Picture{}), IsEmpty());
  EXPECT_THAT(encode_png(broken), IsEmpty());
  EXPECT_THAT(encode_jpeg(broken, 90), IsEmpty());
  EXPECT_FALSE(save_png(std::filesystem::temp_directory_path() / "quillo_never_written.png", broken));
}

// The CRC-32 that PNG uses, worked out bit by bit without a table.
uint32_t crc32_of(const uint8_t* data, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    // 0 - (crc & 1) is all ones when the lowest bit is set and zero otherwise, so the polynomial
    // is applied only for a set bit and no branch is needed.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Most significant byte first, as both formats store numbers: 20000 is 0x4E20 and becomes 4E 20.
// The caller makes sure that at + 1 is inside the buffer.
void put_be16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
void put_be32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put_be16(b, at, v >> 16);
  put_be16(b, at + 2, v & 0xFFFF);
}

// A valid PNG whose header claims another size (checksum fixed up so only the size is wrong).
std::vector<uint8_t> png_claiming(uint32_t w, uint32_t h) {
  auto b = two_band_png(8, 8);
  put_be32(b, 16, w);  // IHDR data starts after signature (8), length (4) and type (4)
  put_be32(b, 20, h);
  // A chunk's checksum covers its type and data but not its length: 4 + 13 = 17 bytes from offset
  // 12, with the checksum itself right behind them at 29. Both sizes have to be written first.
  put_be32(b, 29, crc32_of(&b[12], 17));
  return b;
}

// A valid JPEG whose frame header claims another size; JPEG has no checksum to fix.
std::vector<uint8_t> jpeg_claiming(uint16_t w, uint16_t h) {
  auto b = two_band_jpeg(8, 8);
  // FF C0 opens a baseline frame header. Two bytes of length and one of precision follow, so the
  // height sits at i + 5 and the width after it at i + 7. The loop bound keeps the last byte
  // written, i + 8, inside the buffer.
  for (size_t i = 0; i + 8 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xC0) {
      put_be16(b, i + 5, h);
      put_be16(b, i + 7, w);
      break;
    }
  return b;
}

// Takes its own copy, so the caller's good file can be cut several times.
std::vector<uint8_t> first_part(std::vector<uint8_t> b, size_t keep) {
  b.resize(keep);
  return b;
}

// The scan data of a JPEG cut by an end-of-image marker halfway.
std::vector<uint8_t> jpeg_with_early_end(int w, int h) {
  auto b = library_jpeg(w, h, 3, JCS_RGB, [](int r) { return Rgb{static_cast<uint8_t>(r * 7), 90, 200}; });
  // The marker overwrites two bytes three quarters into the file, and the bytes after it stay. The
  // length is unchanged, so only the decoder can notice that rows are missing.
  b[b.size() * 3 / 4] = 0xFF;
  b[b.size() * 3 / 4 + 1] = 0xD9;
  return b;
}

TEST(PictureDecode, BadBytesAreRefusedWithAReason) {
  const auto png = two_band_png(64, 64);
  const auto jpeg = two_band_jpeg(64, 64);
  auto png_flipped = png;
  png_flipped[png.size() / 2] ^= 0x5A;  // inside the image data: its checksum no longer matches
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // The word only has to occur in the error; the codec's own wording around it is free.
    const char* reason;  // a word the error must contain, or "" for any text
  };
  // The cases go from no bytes at all through broken structure to valid files with false sizes.
  // 20000 x 8 has few pixels and fails on its width, while 10000 x 10000 fails on its hundred
  // million pixels.
  const std::vector<Case> cases = {
      {"nothing", {}, "empty"},
      {"garbage", {'G', 'I', 'F', '8', '9', 'a', 1, 2, 3, 4}, "not a PNG or JPEG"},
      {"png signature only", first_part(png, 8), "PNG"},
      {"png cut in half", first_part(png, png.size() / 2), "PNG"},
      {"png with a damaged byte", png_flipped, "PNG"},
      {"png too wide", png_claiming(20000, 8), "too big"},
      {"png too many pixels", png_claiming(10000, 10000), "too big"},
      // A few bytes that claim 256 MB of pixels: refused from the header, nothing allocated.
      {"png claiming 16384 x 4096", png_claiming(16384, 4096), "too big"},
      {"jpeg start marker only", {0xFF, 0xD8, 0xFF}, "JPEG"},
      {"jpeg cut in the header", first_part(jpeg, 40), "JPEG"},
      {"jpeg cut in the image data", first_part(jpeg, jpeg.size() * 2 / 3), "JPEG"},
      {"jpeg ended early", jpeg_with_early_end(64, 64), "JPEG"},
      {"jpeg too wide", jpeg_claiming(20000, 8), "too big"},
      {"jpeg too many pixels", jpeg_claiming(10000, 10000), "too big"},
      {"jpeg claiming 16384 x 4096", jpeg_claiming(16384, 4096), "too big"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared anew for each case, so a message from the case before can't satisfy the checks.
    std::string error;
    EXPECT_FALSE(decode_picture(c.bytes, &error));
    EXPECT_THAT(error, HasSubstr(c.reason));
    EXPECT_THAT(error, Not(IsEmpty()));
    EXPECT_FALSE(decode_picture(c.bytes, nullptr));  // no error text wanted: still no crash
  }
}

TEST(PictureDecode, SizeLimitLetsPhonePhotosThrough) {
  struct Case {
    int64_t w, h;
    bool allowed;
  };
  // 8192 x 6144 is 50,331,648 pixels and passes; 7300 x 7300 is 53,290,000 and fails, so the pixel
  // limit lies between them. 16385 x 1 is tiny and fails on its side alone.
  const Case cases[] = {
      {8160, 6120, true},    // a 50-megapixel phone camera
      {8192, 6144, true},    // the same, rounded up
      {16384, 4096, false},  // 67 megapixels
      {7300, 7300, false},
      {16385, 1, false},
      {0, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    std::string why;
    EXPECT_EQ(picture_size_allowed(c.w, c.h, &why), c.allowed);
    // A reason is given exactly when the size is refused.
    EXPECT_EQ(why.empty(), c.allowed);
  }
}

TEST(PictureFiles, SaveThenLoad) {
  // The process id keeps test runs at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("quillo_picture_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const Picture src = pattern(9, 4);
  ASSERT_TRUE(save_png(dir / "a.png", src));
  std::string error;
  const auto back = load_picture_file(dir / "a.png", &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->rgba, src.rgba);

  EXPECT_FALSE(load_picture_file(dir / "missing.png", &error));
  // Errors from files must name the file, which the decoder alone can't do as it sees only bytes.
  EXPECT_THAT(error, HasSubstr("missing.png"));

  // The stream is a temporary and closes at the end of this statement, so the text is on file
  // before the load below.
  std::ofstream(dir / "notes.png") << "plain text, not a picture";
  EXPECT_FALSE(load_picture_file(dir / "notes.png", &error));
  EXPECT_THAT(error, HasSubstr("notes.png"));
  EXPECT_THAT(error, HasSubstr("not a PNG or JPEG"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillo
