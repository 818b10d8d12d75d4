#pragma once
// Picture pixels (RGBA, first row at the bottom) into the renderer's texture rows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillo {

// Pixels of a picture (RGBA, first row at the bottom) into ARGB8888 rows top first, with
// optionally the corners cut round (antialiased). Returns whether every pixel of the source was
// opaque (the cut corners aside).
bool to_argb_rows(const uint8_t* rgba, int w, int h, size_t src_stride, uint8_t* out, int out_pitch, int radius);

// A part of a picture, in its rows counted from the top.
struct PixelCrop {
  int x = 0, y = 0, w = 0, h = 0;
};

// Working memory for scaled_argb_rows, kept between calls to save allocations.
struct ScaleScratch {
  std::vector<int> at, weight;  // along a row: the first of the two source pixels, the second's weight of 256
  std::vector<uint16_t> lanes;  // the same weights, as the vector code multiplies by them
  std::vector<uint8_t> row;     // two source rows mixed
};

// A crop of a picture (RGBA, first row at the bottom) scaled to w × h ARGB8888 rows top first
// in one pass, bilinear between pixel centres, with the corners cut as to_argb_rows cuts them.
// Returns whether every
// pixel made was opaque (the cut corners aside); nothing, with nothing written, when the crop
// does not lie inside the picture or a size is not positive.
std::optional<bool> scaled_argb_rows(const uint8_t* rgba, int pic_w, int pic_h, PixelCrop crop, int w, int h, uint8_t* out,
                                     int out_pitch, int radius, ScaleScratch& scratch);

}  // namespace quillo
