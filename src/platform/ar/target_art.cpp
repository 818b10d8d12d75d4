#include "platform/ar/target_art.h"

#include <opencv2/imgproc.hpp>

namespace quillo {

Picture make_target_picture(int width, int height, uint64_t seed) {
  cv::Mat img(height, width, CV_8UC3, cv::Scalar(238, 248, 255));
  cv::RNG rng(seed);
  const double k = width / 800.0;  // drawn for 800 wide, scaled
  // The draws are taken one statement each: the order of a call's arguments is the compiler's
  // choice, and the page must come out the same from every compiler (the printed page and the
  // app's tracker are made apart). The order is the one the page was first made with.
  auto colour = [&] {
    const int c2 = rng.uniform(0, 230), c1 = rng.uniform(0, 230), c0 = rng.uniform(0, 230);
    return cv::Scalar(c0, c1, c2);
  };
  auto point = [&] {
    const int y = rng.uniform(0, height), x = rng.uniform(0, width);
    return cv::Point(x, y);
  };
  for (int n = 0; n < 90; ++n) {
    const cv::Point a = point();
    const int r = rng.uniform(static_cast<int>(8 * k), width / 10);
    switch (n % 4) {
      case 0: {
        const bool filled = rng.uniform(0, 2);
        cv::circle(img, a, r, colour(), filled ? -1 : static_cast<int>(4 * k), cv::LINE_AA);
        break;
      }
      case 1: {
        const bool filled = rng.uniform(0, 2);
        cv::rectangle(img, a, a + cv::Point(r, r * 2 / 3), colour(), filled ? -1 : static_cast<int>(5 * k));
        break;
      }
      case 2: {
        const cv::Scalar c = colour();
        cv::line(img, a, point(), c, static_cast<int>(3 * k), cv::LINE_AA);
        break;
      }
      default: {
        const char* words[] = {"ABC", "cat", "sun", "123", "hello", "map", "dog", "sky"};
        const cv::Scalar c = colour();
        cv::putText(img, words[rng.uniform(0, 8)], a, cv::FONT_HERSHEY_DUPLEX, r / (30.0 * k) * k + 0.6 * k, c,
                    static_cast<int>(2 * k), cv::LINE_AA);
      }
    }
  }
  cv::rectangle(img, {0, 0}, {width - 1, height - 1}, cv::Scalar(60, 40, 30), static_cast<int>(12 * k));
  Picture p;
  p.width = width;
  p.height = height;
  p.rgba.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const cv::Vec3b c = img.at<cv::Vec3b>(height - 1 - y, x);
      uint8_t* d = &p.rgba[(static_cast<size_t>(y) * width + x) * 4];
      d[0] = c[2], d[1] = c[1], d[2] = c[0], d[3] = 255;
    }
  return p;
}

}  // namespace quillo
