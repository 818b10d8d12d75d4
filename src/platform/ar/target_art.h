#pragma once
// The printed picture the AR activities look for: shapes, letters and lines in many colours,
// the kind of busy page a tracker finds from far away and at a slant.

#include <cstdint>

#include "platform/picture/picture.h"

namespace quillo {

// Always the same picture for the same seed and size.
Picture make_target_picture(int width, int height, uint64_t seed);
// The one the app ships as "ar_target.png".
inline constexpr uint64_t kTargetSeed = 1234;
inline constexpr int kTargetWidth = 1600, kTargetHeight = 1200;

}  // namespace quillo
