#pragma once
// The antialiased disc the renderer cuts round corners and circles with.

#include <cstdint>

namespace quillo {

// The coverage of pixel (x, y) of the 2r × 2r square by the disc (less its hole), 0..255:
// what fill_disc gives each pixel, measured on its own.
uint32_t disc_coverage(int x, int y, int r, int inner);

// A white disc of radius r (less a hole of radius `inner`, if above 0) into 2r × 2r ARGB8888
// pixels, `pitch` pixels a row; the alpha is the pixel's coverage.
void fill_disc(uint32_t* px, int pitch, int r, int inner);

struct PxBox {
  int x, y, w, h;
};

// The four r × r corners of `box` cut from a full disc of radius r (as fill_disc makes it),
// blended in colour `rgba` onto ARGB8888 pixels, only inside `clip`. Gives the pixels SDL's
// software renderer gives for the disc as a colour- or alpha-modulated texture copied corner by
// corner, but for opaque white (SDL blends unmodulated copies another way).
void blend_disc_corners(uint32_t* px, int pitch, const PxBox& clip, const PxBox& box, int r, const uint8_t rgba[4]);

}  // namespace quillo
