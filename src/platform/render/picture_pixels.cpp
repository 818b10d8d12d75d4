#include "platform/render/picture_pixels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillo {

// Pixels of a picture (RGBA, first row at the bottom) into ARGB8888 rows top first, with
// optionally the corners cut round (antialiased). Returns whether every pixel of the source was
// opaque (the cut corners aside).
bool to_argb_rows(const uint8_t* rgba, int w, int h, size_t src_stride, uint8_t* out, int out_pitch, int radius) {
  uint32_t all_alpha = 0xFFu;
  radius = std::clamp(radius, 0, std::min(w, h) / 2);
  const float R = static_cast<float>(radius);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = rgba + static_cast<size_t>(h - 1 - y) * src_stride;
    auto* row = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * static_cast<size_t>(out_pitch));
    if constexpr (std::endian::native == std::endian::little) {
      // RGBA bytes read as one word are 0xAABBGGRR: swapping red and blue gives ARGB8888.
      uint32_t alpha = 0xFFFFFFFFu;
      int x = 0;
#if defined(__SSE2__)
      // Four pixels at a time: a picture's worth of them is converted for every upload.
      const __m128i green_alpha = _mm_set1_epi32(static_cast<int>(0xFF00FF00u)), low = _mm_set1_epi32(0xFF);
      __m128i alpha4 = _mm_set1_epi32(-1);
      for (; x + 4 <= w; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + static_cast<size_t>(x) * 4));
        const __m128i swapped = _mm_or_si128(_mm_and_si128(v, green_alpha),
                                             _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low), _mm_slli_epi32(_mm_and_si128(v, low), 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), swapped);
        alpha4 = _mm_and_si128(alpha4, v);
      }
      alignas(16) uint32_t lanes[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), alpha4);
      alpha = lanes[0] & lanes[1] & lanes[2] & lanes[3];
#endif
      for (; x < w; ++x) {
        uint32_t v;
        std::memcpy(&v, s + static_cast<size_t>(x) * 4, 4);
        row[x] = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
        alpha &= v;
      }
      all_alpha &= alpha >> 24;
    } else {
      for (int x = 0; x < w; ++x, s += 4) {
        row[x] = uint32_t{s[3]} << 24 | uint32_t{s[0]} << 16 | uint32_t{s[1]} << 8 | s[2];
        all_alpha &= s[3];
      }
    }
    const int ym = std::min(y, h - 1 - y);
    if (ym >= radius) continue;
    // A row within a corner's reach: fade what lies outside the quarter circles.
    for (int xm = 0; xm < radius; ++xm) {
      const float dist = std::hypot(R - static_cast<float>(xm) - 0.5f, R - static_cast<float>(ym) - 0.5f);
      const float a = std::clamp(R - dist + 0.5f, 0.f, 1.f);
      if (a >= 1) break;  // further in along the row is inside
      for (int x : {xm, w - 1 - xm}) {
        const uint32_t v = row[x];
        const auto na = static_cast<uint32_t>(std::lround(static_cast<float>(v >> 24) * a));
        row[x] = (v & 0x00FFFFFFu) | na << 24;
      }
    }
  }
  return all_alpha == 0xFFu;
}


}  // namespace quillo
