#include "vocabulary/photo_import.h"

#include <future>
#include <optional>
#include <vector>

#include "platform/files/files.h"
#include "platform/picture/picture.h"
#include "state/resample.h"

namespace quillo {

namespace {

// Both sizes are resampled as the photo's rows come out of the decoder: the photo is never
// held whole, which for a phone's photo is 48 MB of pixels.
struct BothSizes : PictureRows {
  std::optional<RowResampler> small, large;
  bool begin(int width, int height) override {
    small.emplace(width, height, kTileSide, kTileSide);
    large.emplace(width, height, kLargeWidth, kLargeHeight);
    return true;
  }
  void row(const uint8_t* rgba, const uint8_t* above) override {
    small->push(rgba, above);
    large->push(rgba, above);
  }
};

// The two files are encoded and written side by side; both or neither, since a lone file would
// give a tile without its page.
ImportOutcome write_both(const Files& files, const Picture& small, const Picture& large, const std::string& small_path,
                         const std::string& large_path, std::string* error) {
  std::string large_error;
  auto large_job = std::async(std::launch::async, [&] {
    const auto jpg = encode_jpeg(large, 75);
    return !jpg.empty() && files.write_atomic(large_path, jpg, &large_error);
  });
  const auto jpg = encode_jpeg(small, 75);
  const bool small_ok = !jpg.empty() && files.write_atomic(small_path, jpg, error);
  const bool large_ok = large_job.get();
  if (!small_ok || !large_ok) {
    if (small_ok) files.remove(small_path);
    if (large_ok) files.remove(large_path);
    if (small_ok && error) *error = large_error;
    return ImportOutcome::write_failed;
  }
  return ImportOutcome::ok;
}

}  // namespace

ImportOutcome import_photo(const Files& files, const std::string& chosen, const std::string& small_path,
                           const std::string& large_path, std::string* error) {
  Picture small, large;
  {
    auto bytes = files.read(chosen, error);
    if (!bytes) return ImportOutcome::unreadable;
    BothSizes sizes;
    // Resampled on this thread: the rows are in the cache as they come (a thread beside the
    // decoder was measured slower on two busy cores).
    if (!decode_picture_rows(*bytes, sizes, error)) return ImportOutcome::not_a_picture;
    small = sizes.small->take();
    large = sizes.large->take();
  }  // the file's bytes are freed before encoding
  return write_both(files, small, large, small_path, large_path, error);
}

ImportOutcome import_photo(const Files& files, const Picture& photo, const std::string& small_path,
                           const std::string& large_path, std::string* error) {
  // A photo the picker has already decoded: the same bytes as from its rows.
  return write_both(files, ResampleAndCrop(photo, kTileSide, kTileSide), ResampleAndCrop(photo, kLargeWidth, kLargeHeight),
                    small_path, large_path, error);
}

}  // namespace quillo
