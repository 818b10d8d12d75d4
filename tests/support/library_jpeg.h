#pragma once
// JPEGs written by libjpeg itself for the tests, a row at a time, so a huge one costs little
// memory to make.

#include <cstdint>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace quillo::testing {

// A JPEG of `h` rows where row r (top first) has the colour `row_colour(r)` (an array of
// `components` bytes) in colour space `space`. `scans`: a progressive scan script (null: baseline).
template <typename RowColour>
std::vector<uint8_t> library_jpeg(int w, int h, int components, J_COLOR_SPACE space, RowColour row_colour,
                                  int quality = 95, const std::vector<jpeg_scan_info>* scans = nullptr) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (scans) {
    cinfo.scan_info = scans->data();
    cinfo.num_scans = static_cast<int>(scans->size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * static_cast<size_t>(components));
  decltype(row_colour(0)) last{};
  for (int r = 0; r < h; ++r) {
    const auto colour = row_colour(r);
    if (r == 0 || colour != last)
      for (int x = 0; x < w; ++x)
        std::memcpy(&row[static_cast<size_t>(x) * static_cast<size_t>(components)], colour.data(),
                    static_cast<size_t>(components));
    last = colour;
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&cinfo, &p, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

}  // namespace quillo::testing
