#pragma once
// The antialiased disc the renderer cuts round corners and circles with.

#include <cstdint>

namespace quillo {

// A white disc of radius r (less a hole of radius `inner`, if above 0) into 2r × 2r ARGB8888
// pixels, `pitch` pixels a row; the alpha is the pixel's coverage.
void fill_disc(uint32_t* px, int pitch, int r, int inner);

}  // namespace quillo
