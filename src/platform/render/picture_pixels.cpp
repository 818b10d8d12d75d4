#include "platform/render/picture_pixels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillo {

namespace {

// A row within a corner's reach (y counted from the top): fades what lies outside the
// quarter circles of `radius` (already fitted to the size).
void cut_corners(uint32_t* row, int w, int h, int y, int radius) {
  const int ym = std::min(y, h - 1 - y);
  if (ym >= radius) return;
  const float R = static_cast<float>(radius);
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

// ---- scaling

// Where an output pixel's centre falls among n source pixels: the first of the two it lies
// between and the second one's weight out of 256. Both are within the n pixels, the first
// one's partner too (the weight 256 at the far end) when there are two or more.
struct Tap {
  int at;
  int weight;
};

Tap tap(int i, int out_n, int n) {
  int64_t pos = (static_cast<int64_t>(2 * i + 1) * n * 65536) / (2 * static_cast<int64_t>(out_n)) - 32768;
  pos = std::clamp<int64_t>(pos, 0, static_cast<int64_t>(n - 1) * 65536);
  Tap t{static_cast<int>(pos >> 16), static_cast<int>(((pos & 0xFFFF) + 128) >> 8)};
  if (t.weight == 256) ++t.at, t.weight = 0;
  if (n >= 2 && t.at == n - 1) t.at = n - 2, t.weight = 256;
  return t;
}

// The one rounding both passes use: (a·(256 − k) + b·k + 128) / 256, exact in 16 bits.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t k) { return (a * (256 - k) + b * k + 128) >> 8; }

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__SSE2__) || defined(__ARM_NEON))
#define QUILLO_PIXEL_VECTORS 1
// Sixteen bytes as eight 16-bit lanes: what SSE2 and NEON both do well.
typedef uint8_t u8x16 __attribute__((vector_size(16)));
typedef uint16_t u16x8 __attribute__((vector_size(16)));
typedef uint32_t u32x4 __attribute__((vector_size(16)));
typedef uint64_t u64x2 __attribute__((vector_size(16)));

inline u16x8 low_bytes(u8x16 v) {
  const u8x16 z{};
  return reinterpret_cast<u16x8>(__builtin_shufflevector(v, z, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
}
inline u16x8 high_bytes(u8x16 v) {
  const u8x16 z{};
  return reinterpret_cast<u16x8>(__builtin_shufflevector(v, z, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
}
// Lanes that hold bytes back into bytes.
inline u8x16 narrow(u16x8 lo, u16x8 hi) {
#if defined(__SSE2__)
  return reinterpret_cast<u8x16>(_mm_packus_epi16(reinterpret_cast<__m128i>(lo), reinterpret_cast<__m128i>(hi)));
#else
  return __builtin_shufflevector(reinterpret_cast<u8x16>(lo), reinterpret_cast<u8x16>(hi), 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22,
                                 24, 26, 28, 30);
#endif
}
#endif

// Two source rows mixed into one, byte by byte: `k` out of 256 of the second. The rows the
// next output row needs (`ahead`, null when none) are fetched a cache line at a time as this
// goes: spread over the loop, the fetches wait far less than a burst of them before it.
void mix_rows(const uint8_t* a, const uint8_t* b, int k, uint8_t* out, size_t n, const uint8_t* const ahead[2]) {
  size_t i = 0;
#if defined(QUILLO_PIXEL_VECTORS)
  const u16x8 kb = u16x8{} + static_cast<uint16_t>(k), ka = u16x8{} + static_cast<uint16_t>(256 - k), half = u16x8{} + 128;
  for (; i + 16 <= n; i += 16) {
    if ((i & 63) == 0)
      for (int r = 0; r < 2; ++r)
        if (ahead[r]) __builtin_prefetch(ahead[r] + i);
    u8x16 va, vb;
    std::memcpy(&va, a + i, 16);
    std::memcpy(&vb, b + i, 16);
    const u16x8 lo = (low_bytes(va) * ka + low_bytes(vb) * kb + half) >> 8;
    const u16x8 hi = (high_bytes(va) * ka + high_bytes(vb) * kb + half) >> 8;
    const u8x16 r = narrow(lo, hi);
    std::memcpy(out + i, &r, 16);
  }
#endif
  for (; i < n; ++i) out[i] = static_cast<uint8_t>(mix(a[i], b[i], static_cast<uint32_t>(k)));
  for (int r = 0; r < 2; ++r)  // what the loop above did not reach
    if (ahead[r])
      for (size_t j = i & ~size_t{63}; j < n; j += 64) __builtin_prefetch(ahead[r] + j);
}

// One output pixel from the RGBA row: the two pixels from `at` mixed, as ARGB8888.
inline uint32_t mix_pixel(const uint8_t* row, int at, int weight) {
  const uint8_t* p = row + static_cast<size_t>(at) * 4;
  const auto k = static_cast<uint32_t>(weight);
  return mix(p[3], p[7], k) << 24 | mix(p[0], p[4], k) << 16 | mix(p[1], p[5], k) << 8 | mix(p[2], p[6], k);
}

// A mixed RGBA row into w ARGB8888 pixels along the scratch's taps. Returns the AND of their
// alpha.
uint32_t mix_along(const uint8_t* row, const ScaleScratch& s, int w, uint32_t* out) {
  const int* at = s.at.data();
  int x = 0;
  uint32_t alpha = 0xFFu;
#if defined(QUILLO_PIXEL_VECTORS)
  // Four pixels at a time: each one's two source pixels are one 8-byte read; the four first
  // ones and the four second ones are gathered into a vector each.
  const uint16_t* lanes = s.lanes.data();
  const u16x8 half = u16x8{} + 128;
  u32x4 alpha4 = ~u32x4{};
  for (; x + 4 <= w; x += 4) {
    uint64_t q[4];
    for (int k = 0; k < 4; ++k) std::memcpy(&q[k], row + static_cast<size_t>(at[x + k]) * 4, 8);
    const u32x4 ab = reinterpret_cast<u32x4>(u64x2{q[0], q[1]}), cd = reinterpret_cast<u32x4>(u64x2{q[2], q[3]});
    const u8x16 first = reinterpret_cast<u8x16>(__builtin_shufflevector(ab, cd, 0, 2, 4, 6));
    const u8x16 second = reinterpret_cast<u8x16>(__builtin_shufflevector(ab, cd, 1, 3, 5, 7));
    u16x8 k[4];  // the first pair's first and second weights, then the second pair's
    std::memcpy(k, lanes + static_cast<size_t>(x) * 8, sizeof k);
    u16x8 lo = (low_bytes(first) * k[0] + low_bytes(second) * k[1] + half) >> 8;
    u16x8 hi = (high_bytes(first) * k[2] + high_bytes(second) * k[3] + half) >> 8;
    // RGBA lanes into ARGB8888's byte order (B, G, R, A).
    lo = __builtin_shufflevector(lo, lo, 2, 1, 0, 3, 6, 5, 4, 7);
    hi = __builtin_shufflevector(hi, hi, 2, 1, 0, 3, 6, 5, 4, 7);
    const u32x4 px = reinterpret_cast<u32x4>(narrow(lo, hi));
    alpha4 &= px;
    std::memcpy(out + x, &px, 16);
  }
  alpha = (alpha4[0] & alpha4[1] & alpha4[2] & alpha4[3]) >> 24;
#endif
  for (; x < w; ++x) {
    out[x] = mix_pixel(row, at[x], s.weight[static_cast<size_t>(x)]);
    alpha &= out[x] >> 24;
  }
  return alpha;
}

}  // namespace

// Pixels of a picture (RGBA, first row at the bottom) into ARGB8888 rows top first, with
// optionally the corners cut round (antialiased). Returns whether every pixel of the source was
// opaque (the cut corners aside).
bool to_argb_rows(const uint8_t* rgba, int w, int h, size_t src_stride, uint8_t* out, int out_pitch, int radius) {
  uint32_t all_alpha = 0xFFu;
  radius = std::clamp(radius, 0, std::min(w, h) / 2);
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
    cut_corners(row, w, h, y, radius);
  }
  return all_alpha == 0xFFu;
}

// Rows are mixed first (the two source rows an output row lies between, over the crop's
// width), then along the mixed row: each output pixel costs one 8-byte read, and each source
// row is read once or twice, never through a scaled copy in between.
std::optional<bool> scaled_argb_rows(const uint8_t* rgba, int pic_w, int pic_h, PixelCrop crop, int w, int h, uint8_t* out,
                                     int out_pitch, int radius, ScaleScratch& s) {
  if (w <= 0 || h <= 0 || crop.w <= 0 || crop.h <= 0 || crop.x < 0 || crop.y < 0 || crop.x > pic_w - crop.w ||
      crop.y > pic_h - crop.h)
    return std::nullopt;
  radius = std::clamp(radius, 0, std::min(w, h) / 2);
  const auto W = static_cast<size_t>(w);
  s.at.resize(W);
  s.weight.resize(W);
  // Pixels go in pairs: the first's weight of its first source pixel over four lanes, the
  // second's, then both weights of the second source pixels.
  s.lanes.assign((W + 1) / 2 * 16, 0);
  for (int x = 0; x < w; ++x) {
    const Tap t = tap(x, w, crop.w);
    s.at[static_cast<size_t>(x)] = t.at;
    s.weight[static_cast<size_t>(x)] = t.weight;
    uint16_t* k = s.lanes.data() + static_cast<size_t>(x & ~1) * 8 + static_cast<size_t>(x & 1) * 4;
    std::fill_n(k, 4, static_cast<uint16_t>(256 - t.weight));
    std::fill_n(k + 8, 4, static_cast<uint16_t>(t.weight));
  }
  // One mixed row, with a pixel more (the last one again) for a crop one pixel wide.
  s.row.resize((static_cast<size_t>(crop.w) + 1) * 4);
  uint8_t* mixed = s.row.data();
  const size_t stride = static_cast<size_t>(pic_w) * 4;
  const size_t n = static_cast<size_t>(crop.w) * 4;
  // A texture row counted from the top of the crop, where it lies in the picture's memory.
  auto source_row = [&](int t) { return rgba + static_cast<size_t>(pic_h - 1 - (crop.y + t)) * stride + static_cast<size_t>(crop.x) * 4; };
  uint32_t all_alpha = 0xFFu;
  for (int y = 0; y < h; ++y) {
    const Tap t = tap(y, h, crop.h);
    // The next output row's source rows that this one does not read, fetched meanwhile.
    const uint8_t* ahead[2] = {nullptr, nullptr};
    if (y + 1 < h) {
      const Tap next = tap(y + 1, h, crop.h);
      for (int r = next.at; r <= std::min(next.at + 1, crop.h - 1); ++r)
        if (r > t.at + (t.weight ? 1 : 0)) ahead[r - next.at] = source_row(r);
    }
    const uint8_t* row;
    if (t.weight == 0 && crop.w >= 2) {
      row = source_row(t.at);  // on a source row: read as it is
      for (const uint8_t* r : ahead)
        if (r)
          for (size_t i = 0; i < n; i += 64) __builtin_prefetch(r + i);
    } else {
      mix_rows(source_row(t.at), source_row(std::min(t.at + 1, crop.h - 1)), t.weight, mixed, n, ahead);
      std::memcpy(mixed + n, mixed + n - 4, 4);
      row = mixed;
    }
    auto* o = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * static_cast<size_t>(out_pitch));
    all_alpha &= mix_along(row, s, w, o);
    cut_corners(o, w, h, y, radius);
  }
  return all_alpha == 0xFFu;
}

}  // namespace quillo
