#include "vocabulary/photo_import.h"

#include <optional>
#include <vector>

#include "platform/files/files.h"
#include "platform/picture/picture.h"
#include "state/resample.h"

namespace quillo {

namespace {
// One size at a time, so no more than one resampled copy lives beside the decoded photo.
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
  const auto small = sized_jpeg(*photo, kTileSide, kTileSide);
  if (small.empty() || !files.write_atomic(small_path, small, error)) return ImportOutcome::write_failed;
  const auto large = sized_jpeg(*photo, kLargeWidth, kLargeHeight);
  if (large.empty() || !files.write_atomic(large_path, large, error)) {
    files.remove(small_path);
    return ImportOutcome::write_failed;
  }
  return ImportOutcome::ok;
}

}  // namespace quillo
