#include "state/resample.h"

#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillo {

// Reading of the blend: each source pixel is multiplied by its weight, and a weight is the
// product of its two factors, e.g. p00 * ((1 - fy) * (1 - fx)). The four terms are added left to
// right: ((t00 + t01) + t10) + t11.
//
// Sample positions depend only on the column or only on the row, so they are computed once per
// column and once per row, with the same float operations a per-pixel loop would use. The vector
// code does the same IEEE single-precision operations lane by lane (one lane per channel), so the
// bytes are those of the plain loop. Float contraction (FMA) must stay off for this file.

namespace {

struct Column {
  float omfx, fx;       // 1 - fx and fx
  uint32_t off0, off1;  // byte offsets of x0 and x1 within a row
};

struct RowSample {
  int y0, y1;
  float fy;
};

#if defined(__SSE2__)

// Two neighbouring pixels as four floats each, from one 8-byte load.
inline void load_pair(const uint8_t* p, __m128& left, __m128& right) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i wide = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
  left = _mm_cvtepi32_ps(_mm_unpacklo_epi16(wide, zero));
  right = _mm_cvtepi32_ps(_mm_unpackhi_epi16(wide, zero));
}

inline __m128 load_one(const uint8_t* p) {
  const __m128i zero = _mm_setzero_si128();
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero), zero));
}

inline void blend_store(__m128 p00, __m128 p01, __m128 p10, __m128 p11, __m128 omfy, __m128 fy, const Column& c,
                        uint8_t* out) {
  const __m128 omfx = _mm_set1_ps(c.omfx);
  const __m128 fx = _mm_set1_ps(c.fx);
  __m128 v = _mm_add_ps(_mm_mul_ps(p00, _mm_mul_ps(omfy, omfx)), _mm_mul_ps(p01, _mm_mul_ps(fy, omfx)));
  v = _mm_add_ps(v, _mm_mul_ps(p10, _mm_mul_ps(omfy, fx)));
  v = _mm_add_ps(v, _mm_mul_ps(p11, _mm_mul_ps(fy, fx)));
  // Truncate toward zero. The weights are at most 1 and sum to 1 within rounding, so values stay
  // below 256 and the saturating packs keep the same 8 bits a plain cast would.
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(_mm_cvttps_epi32(v), zero), zero);
  const int32_t px = _mm_cvtsi128_si32(bytes);
  std::memcpy(out, &px, 4);
}

// `paired` columns come first: they have x1 = x0 + 1, so both pixels of a row come in one load.
// Past them x0 is the last source column. The next row's source lines are fetched meanwhile: a
// large photo does not fit in the cache.
void blend_row(const std::vector<Column>& columns, size_t paired, const uint8_t* row0, const uint8_t* row1,
               const uint8_t* next0, const uint8_t* next1, float fyValue, uint8_t* out) {
  const __m128 omfy = _mm_set1_ps(1.0f - fyValue);
  const __m128 fy = _mm_set1_ps(fyValue);
  size_t x = 0;
  for (; x < paired; ++x, out += 4) {
    const Column& c = columns[x];
    if ((x & 1) == 0) {
      _mm_prefetch(reinterpret_cast<const char*>(next0 + c.off0), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(next1 + c.off0), _MM_HINT_T0);
    }
    __m128 p00, p10, p01, p11;
    load_pair(row0 + c.off0, p00, p10);
    load_pair(row1 + c.off0, p01, p11);
    blend_store(p00, p01, p10, p11, omfy, fy, c, out);
  }
  for (; x < columns.size(); ++x, out += 4) {
    const Column& c = columns[x];
    blend_store(load_one(row0 + c.off0), load_one(row1 + c.off0), load_one(row0 + c.off1), load_one(row1 + c.off1),
                omfy, fy, c, out);
  }
}

#else

void blend_row(const std::vector<Column>& columns, size_t, const uint8_t* row0, const uint8_t* row1, const uint8_t*,
               const uint8_t*, float fy, uint8_t* out) {
  const float omfy = 1.0f - fy;
  for (const Column& c : columns) {
    const float w00 = omfy * c.omfx;
    const float w01 = fy * c.omfx;
    const float w10 = omfy * c.fx;
    const float w11 = fy * c.fx;
    for (uint32_t k = 0; k < 4; ++k) {
      const float v = ((static_cast<float>(row0[c.off0 + k]) * w00 + static_cast<float>(row1[c.off0 + k]) * w01) +
                       static_cast<float>(row0[c.off1 + k]) * w10) +
                      static_cast<float>(row1[c.off1 + k]) * w11;
      out[k] = static_cast<uint8_t>(static_cast<int>(v));
    }
    out += 4;
  }
}

#endif

// Where each target column and row samples the source: computed once per column and per row.
struct Geometry {
  std::vector<Column> columns;
  size_t paired = 0;  // x0 never decreases, so the columns with x1 = x0 + 1 come first
  int W = 0, H = 0, offY = 0;
  float scale = 1;

  Geometry(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight) : W(sourceWidth), H(sourceHeight) {
    const float sourceAspect = static_cast<float>(W) / static_cast<float>(H);
    const float targetAspect = static_cast<float>(targetWidth) / static_cast<float>(targetHeight);
    int offX = 0;
    if (sourceAspect > targetAspect) {
      scale = static_cast<float>(targetHeight) / static_cast<float>(H);
      offX = static_cast<int>((static_cast<float>(W) - targetAspect * static_cast<float>(H)) * 0.5f);
    } else {
      scale = static_cast<float>(targetWidth) / static_cast<float>(W);
      offY = static_cast<int>((static_cast<float>(H) - static_cast<float>(W) / targetAspect) * 0.5f);
    }
    columns.resize(static_cast<size_t>(targetWidth));
    for (int x = 0; x < targetWidth; ++x) {
      float sx = static_cast<float>(offX) + static_cast<float>(x) / scale;
      int x0 = static_cast<int>(sx);
      if (x0 >= W) {
        x0 = W - 1;
        sx = static_cast<float>(W - 1);
      }
      const int x1 = x0 + 1 >= W ? W - 1 : x0 + 1;
      const float fx = sx - static_cast<float>(x0);
      columns[static_cast<size_t>(x)] = {1.0f - fx, fx, static_cast<uint32_t>(x0) * 4, static_cast<uint32_t>(x1) * 4};
      if (x1 == x0 + 1) paired = static_cast<size_t>(x) + 1;
    }
  }

  RowSample row(int y) const {
    float sy = static_cast<float>(offY) + static_cast<float>(y) / scale;
    int y0 = static_cast<int>(sy);
    if (y0 >= H) {
      y0 = H - 1;
      sy = static_cast<float>(H - 1);
    }
    const int y1 = y0 + 1 >= H ? H - 1 : y0 + 1;
    return RowSample{y0, y1, sy - static_cast<float>(y0)};
  }
};

bool target_allowed(int targetWidth, int targetHeight) {
  return targetWidth > 0 && targetHeight > 0 && targetWidth <= kMaxPictureSide && targetHeight <= kMaxPictureSide &&
         int64_t{targetWidth} * targetHeight <= kMaxPicturePixels;
}

}  // namespace

bool ResampleAndCropInto(const Picture& source, int targetWidth, int targetHeight, std::span<uint8_t> out) {
  if (!source.valid() || !target_allowed(targetWidth, targetHeight)) return false;
  const size_t outStride = static_cast<size_t>(targetWidth) * 4;
  if (out.size() != outStride * static_cast<size_t>(targetHeight)) return false;
  // At the source's own size every sample falls on a pixel with weight 1: the same bytes.
  if (source.width == targetWidth && source.height == targetHeight) {
    std::memcpy(out.data(), source.rgba.data(), out.size());
    return true;
  }
  const Geometry g(source.width, source.height, targetWidth, targetHeight);
  const size_t srcStride = static_cast<size_t>(source.width) * 4;
  const auto source_row = [&](int row) { return source.rgba.data() + static_cast<size_t>(row) * srcStride; };

  RowSample row = g.row(0);
  for (int y = 0; y < targetHeight; ++y) {
    const RowSample next = y + 1 < targetHeight ? g.row(y + 1) : row;
    blend_row(g.columns, g.paired, source_row(row.y0), source_row(row.y1), source_row(next.y0), source_row(next.y1), row.fy,
              out.data() + static_cast<size_t>(y) * outStride);
    row = next;
  }
  return true;
}

Picture ResampleAndCrop(const Picture& source, int targetWidth, int targetHeight) {
  if (!source.valid() || !target_allowed(targetWidth, targetHeight)) return {};
  Picture result;
  result.width = targetWidth;
  result.height = targetHeight;
  result.rgba.resize(static_cast<size_t>(targetWidth) * static_cast<size_t>(targetHeight) * 4);
  ResampleAndCropInto(source, targetWidth, targetHeight, result.rgba);
  return result;
}

struct RowResampler::Geometry : quillo::Geometry {
  using quillo::Geometry::Geometry;
};

RowResampler::RowResampler(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || !target_allowed(targetWidth, targetHeight)) return;
  geometry_ = std::make_unique<Geometry>(sourceWidth, sourceHeight, targetWidth, targetHeight);
  result_.width = targetWidth;
  result_.height = targetHeight;
  result_.rgba.resize(static_cast<size_t>(targetWidth) * static_cast<size_t>(targetHeight) * 4);
  next_ = targetHeight - 1;
}

RowResampler::~RowResampler() = default;

void RowResampler::push(const uint8_t* row, const uint8_t* above) {
  if (!geometry_ || pushed_ >= geometry_->H) return;
  const Geometry& g = *geometry_;
  // Source row `pushed_` from the top is row H - 1 - pushed_ from the bottom. Target rows are made
  // top first; each needs its rows y0 and y1 = y0 + 1: this row and the one above it.
  const int bottom = g.H - 1 - pushed_;
  if (!above) above = row;
  const size_t outStride = static_cast<size_t>(result_.width) * 4;
  for (; next_ >= 0; --next_) {
    const RowSample s = g.row(next_);
    if (s.y0 != bottom) break;
    const uint8_t* r1 = s.y1 == s.y0 ? row : above;
    blend_row(g.columns, g.paired, row, r1, row, r1, s.fy, result_.rgba.data() + static_cast<size_t>(next_) * outStride);
  }
  ++pushed_;
}

Picture RowResampler::take() {
  if (!geometry_ || next_ >= 0) return {};
  geometry_.reset();
  return std::move(result_);
}

}  // namespace quillo
