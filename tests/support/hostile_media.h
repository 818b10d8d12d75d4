#pragma once
// Hostile media made on the spot, small on disk: progressive JPEGs with too many scans, files far
// bigger than the picture they start with, pictures too big to take.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/library_jpeg.h"

namespace quillo::testing {

// A flat grey JPEG. `scans`: a progressive scan script (null: baseline).
inline std::vector<uint8_t> flat_jpeg(int w, int h, const std::vector<jpeg_scan_info>* scans = nullptr,
                                      int quality = 90) {
  return library_jpeg(w, h, 3, JCS_RGB, [](int) { return std::array<uint8_t, 3>{100, 120, 140}; }, quality, scans);
}

// A valid progression of 190 scans: the DC of all three components, then every AC coefficient of
// each component in a scan of its own.
inline std::vector<jpeg_scan_info> one_coefficient_a_scan() {
  std::vector<jpeg_scan_info> s;
  s.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
  for (int c = 0; c < 3; ++c)
    for (int k = 1; k < 64; ++k) s.push_back({1, {c, 0, 0, 0}, k, k, 0, 0});
  return s;
}

// A progressive JPEG whose last scan is repeated `repeats` more times: the scans contradict
// each other (the first part of a coefficient sent again), and each walks the whole picture.
inline std::vector<uint8_t> repeated_scan_jpeg(int w, int h, int repeats) {
  std::vector<jpeg_scan_info> scans = {{3, {0, 1, 2, 0}, 0, 0, 0, 0},
                                       {1, {0, 0, 0, 0}, 1, 63, 0, 0},
                                       {1, {1, 0, 0, 0}, 1, 63, 0, 0},
                                       {1, {2, 0, 0, 0}, 1, 63, 0, 1}};
  auto b = flat_jpeg(w, h, &scans);
  size_t sos = b.size();
  for (size_t i = b.size() - 2; i > 0; --i)
    if (b[i] == 0xFF && b[i + 1] == 0xDA) {
      sos = i;
      break;
    }
  const std::vector<uint8_t> scan(b.begin() + static_cast<long>(sos), b.end() - 2);  // up to the end marker
  std::vector<uint8_t> out(b.begin(), b.end() - 2);
  out.reserve(out.size() + scan.size() * static_cast<size_t>(repeats) + 2);
  for (int k = 0; k < repeats; ++k) out.insert(out.end(), scan.begin(), scan.end());
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A sparse file of `total` bytes that starts with `start` (zeros after it, taking no disk).
inline bool sparse_file(const std::string& path, const std::vector<uint8_t>& start, uint64_t total) {
  write_file(path, start);
  return ::truncate(path.c_str(), static_cast<off_t>(total)) == 0;
}

}  // namespace quillo::testing
