#pragma once
// Telling what changed between two frames: each view's paint is summed up as a hash of what it
// will draw and the screen area it may touch; the areas whose paint differs are painted again.

#include <SDL_rect.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/hash/fnv1a.h"
#include "platform/scene/geometry.h"

namespace quillo {

// 64-bit FNV-1a, fed field by field: what a view will paint, to tell whether it changed.
struct Hasher {
  uint64_t h = hash::kFnv64Basis;
  // By value: the bytes read could alias the member, which would then be stored per byte.
  void bytes(const void* p, size_t n) { h = hash::fnv1a<uint64_t>(p, n, h); }
  template <class T>
  void add(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes(&v, sizeof v);
  }
  void add(const std::string& s) {
    add(s.size());
    bytes(s.data(), s.size());
  }
  void add(Color c) { add(uint32_t{c.r} << 24 | uint32_t{c.g} << 16 | uint32_t{c.b} << 8 | c.a); }
  void add(const SDL_Rect& r) { add(std::array<int, 4>{r.x, r.y, r.w, r.h}); }
};

// A view's paint in one frame: what it looked like and where (screen pixels, with room for
// shadows and halos).
struct Paint {
  uint64_t hash = 0;
  SDL_Rect area{};
};


// The screen parts whose paint differs between two frames (where something was and where
// something is now), clipped to `screen` and merged into a few rectangles that do not overlap
// when there are many (at most eight when there are few).
std::vector<SDL_Rect> changed_areas(const std::vector<Paint>& before, const std::vector<Paint>& now, const SDL_Rect& screen);

// The parts of `a` outside `b`, as up to four rectangles appended to `out`.
void subtract_rect(const SDL_Rect& a, const SDL_Rect& b, std::vector<SDL_Rect>& out);

}  // namespace quillo
