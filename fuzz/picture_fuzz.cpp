// Picture decoding (PNG and JPEG, as picked photos and packaged pictures arrive): any bytes are
// decoded or refused, never a crash, and a decoded picture holds exactly its pixels.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/picture/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto p = quillo::decode_picture(std::span<const uint8_t>(data, size), &error);
  if (!p) return 0;
  if (p->width <= 0 || p->height <= 0 ||
      p->rgba.size() != static_cast<size_t>(p->width) * static_cast<size_t>(p->height) * 4)
    std::abort();
  return 0;
}
