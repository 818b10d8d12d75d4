#pragma once
// An own item's two photo files from a chosen picture: read and decoded once, resampled and
// cropped to both sizes as its rows are decoded, and written as JPEG at quality 75.

#include <string>

namespace quillo {

class Files;
struct Picture;

inline constexpr int kTileSide = 1148;
inline constexpr int kLargeWidth = 750;
inline constexpr int kLargeHeight = 1334;

enum class ImportOutcome { ok, unreadable, not_a_picture, write_failed };

// Writes nothing unless the picture decodes; on a write failure neither file is left behind.
// The chosen file itself is never changed.
ImportOutcome import_photo(const Files& files, const std::string& chosen, const std::string& small_path,
                           const std::string& large_path, std::string* error = nullptr);
// The same from a picture already decoded (a pick's, decoded off the main thread).
ImportOutcome import_photo(const Files& files, const Picture& photo, const std::string& small_path,
                           const std::string& large_path, std::string* error = nullptr);

}  // namespace quillo
