#pragma once
// Scales a picture to a given size, keeping its centre: the source is scaled to cover the target
// and the overhanging columns or rows are cut off. Used for item photos and the student's photos.

#include "platform/picture/picture.h"

namespace quillo {

// Returns a new targetWidth x targetHeight picture; the source is not changed. Bilinear,
// in single-precision floats, with truncation, so every platform yields the same bytes.
// An invalid source or a non-positive target size gives an empty picture.
Picture ResampleAndCrop(const Picture& source, int targetWidth, int targetHeight);

}  // namespace quillo
