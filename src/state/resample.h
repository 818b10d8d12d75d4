#pragma once
// Scales a picture to a given size, keeping its centre: the source is scaled to cover the target
// and the overhanging columns or rows are cut off. Used for item photos and the student's photos.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/picture/picture.h"

namespace quillo {

// Returns a new targetWidth x targetHeight picture; the source is not changed. Bilinear,
// in single-precision floats, with truncation, so every platform yields the same bytes.
// An invalid source or a non-positive target size gives an empty picture.
Picture ResampleAndCrop(const Picture& source, int targetWidth, int targetHeight);
// The same into a buffer of targetWidth * targetHeight * 4 bytes (a live picture's), rows in the
// source's order, with no picture made on the way. False, writing nothing, on a bad size.
bool ResampleAndCropInto(const Picture& source, int targetWidth, int targetHeight, std::span<uint8_t> out);

// The same resampling fed with the source's rows top first, as a decoder hands them over, so a
// large photo is never held whole: the result has the bytes ResampleAndCrop gives, and only two
// source rows are kept at a time.
class RowResampler {
 public:
  RowResampler(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);
  ~RowResampler();
  // The next source row from the top (sourceWidth * 4 bytes of RGBA) and the row pushed before
  // it (nullptr for the first), which must still hold its pixels.
  void push(const uint8_t* row, const uint8_t* above);
  // The result once every source row was pushed; else (or after a bad size) an empty picture.
  Picture take();

 private:
  struct Geometry;
  std::unique_ptr<Geometry> geometry_;
  Picture result_;
  int pushed_ = 0, next_ = -1;
};

}  // namespace quillo
