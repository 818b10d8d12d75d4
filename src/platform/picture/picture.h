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

// PNG or JPEG, told apart by their first bytes. On failure returns nullopt and, when `error` is
// given, a short text saying why (unknown format, too big, truncated, corrupt).
std::optional<Picture> decode_picture(std::span<const uint8_t> bytes, std::string* error = nullptr);
std::optional<Picture> load_picture_file(const std::filesystem::path& path, std::string* error = nullptr);

// Empty result for an invalid picture. JPEG drops the alpha channel; quality is clamped to 1..100.
// A PNG without `alpha` holds red, green and blue only (a picture of the screen).
std::vector<uint8_t> encode_jpeg(const Picture& picture, int quality);
std::vector<uint8_t> encode_png(const Picture& picture, bool alpha = true);
bool save_png(const std::filesystem::path& path, const Picture& picture, bool alpha = true);

}  // namespace quillo
