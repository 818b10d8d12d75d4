#pragma once
// Pictures in memory: 8-bit RGBA, first row at the bottom (y up, like screen positions).
// Decoding and encoding of PNG and JPEG files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillo {

struct Picture {
  int width = 0;
  int height = 0;
  // width * height * 4 bytes; pixel (x, y) starts at byte (y * width + x) * 4, row 0 is the bottom.
  std::vector<uint8_t> rgba;

  bool empty() const { return width <= 0 || height <= 0; }
  // True when the pixel array matches the dimensions.
  bool valid() const;
};

// Limits on what we agree to decode, checked against the size a file declares before any pixel
// memory is taken: a phone's 50-megapixel photos pass (8160 x 6144 and the like), a few bytes
// that claim more are refused rather than costing hundreds of megabytes.
inline constexpr int kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPicturePixels = 52'000'000;
// True when a picture of this size may be decoded; otherwise `error` says why.
bool picture_size_allowed(int64_t width, int64_t height, std::string* error = nullptr);

// How much work a decode may take. A progressive JPEG is read in scans; a phone's have about ten,
// a crafted one tens of thousands of tiny ones that each walk the whole picture.
struct DecodeLimits {
  int max_scans = 100;
  double max_seconds = 10;
};

// What a picture file says of itself in its first bytes: its format and size.
struct PictureHeader {
  enum class Format { png, jpeg } format = Format::png;
  int width = 0;
  int height = 0;
};
// Reads only the header of a picture file and checks the file's size against what that picture
// could need: a file that is no PNG or JPEG, claims too many pixels, or is far bigger than its
// pixels is refused before its bytes are read.
std::optional<PictureHeader> check_picture_file(const std::filesystem::path& path, std::string* error = nullptr);

// PNG or JPEG, told apart by their first bytes. On failure returns nullopt and, when `error` is
// given, a short text saying why (unknown format, too big, truncated, corrupt).
std::optional<Picture> decode_picture(std::span<const uint8_t> bytes, std::string* error = nullptr,
                                      const DecodeLimits& limits = {});
// The file is checked (check_picture_file) before it is read.
std::optional<Picture> load_picture_file(const std::filesystem::path& path, std::string* error = nullptr,
                                         const DecodeLimits& limits = {});

// A picture's rows, top row first, as the decoder makes them: for small copies of a large photo
// without holding all its pixels.
class PictureRows {
 public:
  virtual ~PictureRows() = default;
  // The size of the rows to come, before the first; false stops the decode.
  virtual bool begin(int width, int height) = 0;
  // width * 4 bytes of RGBA. The row before it is `above` (nullptr for the first) and still holds
  // its pixels.
  virtual void row(const uint8_t* rgba, const uint8_t* above) = 0;
};
// Decodes to `rows`. `min_side` > 0 lets a JPEG be decoded at 1/2, 1/4 or 1/8 of its size, the
// smallest whose shorter side keeps at least that many pixels. PNG and CMYK JPEG are decoded
// whole first. Errors as for decode_picture.
bool decode_picture_rows(std::span<const uint8_t> bytes, PictureRows& rows, std::string* error = nullptr, int min_side = 0);

// Empty result for an invalid picture. JPEG drops the alpha channel; quality is clamped to 1..100.
// A PNG without `alpha` holds red, green and blue only (a picture of the screen).
std::vector<uint8_t> encode_jpeg(const Picture& picture, int quality);
std::vector<uint8_t> encode_png(const Picture& picture, bool alpha = true);
bool save_png(const std::filesystem::path& path, const Picture& picture, bool alpha = true);

}  // namespace quillo
