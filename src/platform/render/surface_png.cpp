#include "platform/render/surface_png.h"

#include <SDL.h>
#include <png.h>

#include <cstring>

namespace quillo {

bool save_surface_png(SDL_Surface* surface, const std::string& path, std::string* error) {
  if (!surface) {
    if (error) *error = "no surface";
    return false;
  }
  // The two byte orders the shells draw in are written as they lie; others are converted.
  SDL_Surface* s = surface;
  const Uint32 f = surface->format->format;
  if (f != SDL_PIXELFORMAT_BGRA32 && f != SDL_PIXELFORMAT_RGBA32) {
    s = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (!s) {
      if (error) *error = SDL_GetError();
      return false;
    }
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(s->w);
  image.height = static_cast<png_uint_32>(s->h);
  image.format = s->format->format == SDL_PIXELFORMAT_BGRA32 ? PNG_FORMAT_BGRA : PNG_FORMAT_RGBA;
  const bool locked = SDL_MUSTLOCK(s) && SDL_LockSurface(s) == 0;
  // 8-bit components: the row stride in components is the pitch in bytes.
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, s->pixels, s->pitch, nullptr) != 0;
  if (locked) SDL_UnlockSurface(s);
  if (!ok && error) *error = image.message;
  png_image_free(&image);
  if (s != surface) SDL_FreeSurface(s);
  return ok;
}

}  // namespace quillo
