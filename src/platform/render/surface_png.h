#pragma once
// A surface written as a PNG file with its alpha, through libpng itself: the program needs no
// image library for its screenshots.

#include <string>

struct SDL_Surface;

namespace quillo {

// False (with the reason in `error` when given) when the file cannot be written.
bool save_surface_png(SDL_Surface* surface, const std::string& path, std::string* error = nullptr);

}  // namespace quillo
