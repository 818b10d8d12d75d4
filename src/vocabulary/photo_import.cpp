#include "vocabulary/photo_import.h"

#include <future>
#include <optional>
#include <vector>

#include "platform/files/files.h"
#include "platform/picture/picture.h"
#include "state/resample.h"

namespace quillo {

namespace {
std::vector<uint8_t> sized_jpeg(const Picture& photo, int w, int h) { return encode_jpeg(ResampleAndCrop(photo, w, h), 75); }
}  // namespace

ImportOutcome import_photo(const Files& files, const std::string& chosen, const std::string& small_path,
                           const std::string& large_path, std::string* error) {
  std::optional<Picture> photo;
  {
    auto bytes = files.read(chosen, error);
    if (!bytes) return ImportOutcome::unreadable;
    photo = decode_picture(*bytes, error);
  }  // the file's bytes are freed before resampling
  if (!photo) return ImportOutcome::not_a_picture;
  return import_photo(files, *photo, small_path, large_path, error);
}

ImportOutcome import_photo(const Files& files, const Picture& photo, const std::string& small_path,
                           const std::string& large_path, std::string* error) {
  // The two sizes are made and written side by side from the one decoded photo (the same bytes
  // either way); each resampled copy is small beside the photo itself.
  std::string large_error;
  auto large_job = std::async(std::launch::async, [&] {
    const auto large = sized_jpeg(photo, kLargeWidth, kLargeHeight);
    return !large.empty() && files.write_atomic(large_path, large, &large_error);
  });
  const auto small = sized_jpeg(photo, kTileSide, kTileSide);
  const bool small_ok = !small.empty() && files.write_atomic(small_path, small, error);
  const bool large_ok = large_job.get();
  if (!small_ok || !large_ok) {
    // Both files or neither: a lone file would give a tile without its page.
    if (small_ok) files.remove(small_path);
    if (large_ok) files.remove(large_path);
    if (small_ok && error) *error = large_error;
    return ImportOutcome::write_failed;
  }
  return ImportOutcome::ok;
}

}  // namespace quillo
