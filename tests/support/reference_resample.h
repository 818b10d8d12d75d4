#pragma once
// The resampling rule as a plain per-pixel loop, kept as the yardstick for the fast version:
// tests compare bytes against it, the benchmark compares time.

#include <cstdint>

#include "platform/picture/picture.h"

namespace quillo {

// Weights are products of their two factors, p * ((1 - fy) * (1 - fx)), and the four terms are
// added left to right, as in the fast version.
inline Picture ResampleAndCropReference(const Picture& source, int targetWidth, int targetHeight) {
  if (!source.valid() || targetWidth <= 0 || targetHeight <= 0) return {};
  const int W = source.width;
  const int H = source.height;
  const float sourceAspect = static_cast<float>(W) / static_cast<float>(H);
  const float targetAspect = static_cast<float>(targetWidth) / static_cast<float>(targetHeight);
  float scale;
  int offX = 0;
  int offY = 0;
  if (sourceAspect > targetAspect) {
    scale = static_cast<float>(targetHeight) / static_cast<float>(H);
    offX = static_cast<int>((static_cast<float>(W) - targetAspect * static_cast<float>(H)) * 0.5f);
  } else {
    scale = static_cast<float>(targetWidth) / static_cast<float>(W);
    offY = static_cast<int>((static_cast<float>(H) - static_cast<float>(W) / targetAspect) * 0.5f);
  }
  Picture result;
  result.width = targetWidth;
  result.height = targetHeight;
  result.rgba.resize(static_cast<size_t>(targetWidth) * static_cast<size_t>(targetHeight) * 4);
  const auto p = [&](int x, int y, int channel) {
    return static_cast<float>(source.rgba[(static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)) * 4 +
                                          static_cast<size_t>(channel)]);
  };
  for (int y = 0; y < targetHeight; ++y) {
    for (int x = 0; x < targetWidth; ++x) {
      float sy = static_cast<float>(offY) + static_cast<float>(y) / scale;
      int y0 = static_cast<int>(sy);
      if (y0 >= H) {
        y0 = H - 1;
        sy = static_cast<float>(H - 1);
      }
      const int y1 = y0 + 1 >= H ? H - 1 : y0 + 1;
      const float fy = sy - static_cast<float>(y0);

      float sx = static_cast<float>(offX) + static_cast<float>(x) / scale;
      int x0 = static_cast<int>(sx);
      if (x0 >= W) {
        x0 = W - 1;
        sx = static_cast<float>(W - 1);
      }
      const int x1 = x0 + 1 >= W ? W - 1 : x0 + 1;
      const float fx = sx - static_cast<float>(x0);

      for (int c = 0; c < 4; ++c) {
        const float value = ((p(x0, y0, c) * ((1.0f - fy) * (1.0f - fx)) + p(x0, y1, c) * (fy * (1.0f - fx))) +
                             p(x1, y0, c) * ((1.0f - fy) * fx)) +
                            p(x1, y1, c) * (fy * fx);
        result.rgba[(static_cast<size_t>(y) * static_cast<size_t>(targetWidth) + static_cast<size_t>(x)) * 4 +
                    static_cast<size_t>(c)] = static_cast<uint8_t>(static_cast<int>(value));
      }
    }
  }
  return result;
}

}  // namespace quillo
