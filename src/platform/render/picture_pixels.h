#pragma once
// Picture pixels (RGBA, first row at the bottom) into the renderer's texture rows.

#include <cstddef>
#include <cstdint>

namespace quillo {

// Pixels of a picture (RGBA, first row at the bottom) into ARGB8888 rows top first, with
// optionally the corners cut round (antialiased). Returns whether every pixel of the source was
// opaque (the cut corners aside).
bool to_argb_rows(const uint8_t* rgba, int w, int h, size_t src_stride, uint8_t* out, int out_pitch, int radius);

}  // namespace quillo
